# Type hints of the package mirvale (the extension module and its Python part).
import os
from dataclasses import dataclass
from typing import Callable, Iterator, Mapping, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike[str]]
_Value = Union[str, int, float]

__version__: str

class Error(Exception): ...

class CompileError(Error):
    number: Optional[int]
    line: Optional[int]
    file: Optional[str]
    messages: list[str]

class RunError(Error):
    status: int
    log: list[str]
    dataset: Optional[DataSet]

class DataError(OSError): ...
class ProcessError(ValueError): ...

class DataSet:
    def __init__(self, fids: npt.ArrayLike, dw: float, sf1: float = 0.0, domain: str = "time") -> None: ...
    @property
    def al(self) -> int: ...
    @property
    def dw(self) -> float: ...
    @property
    def sf1(self) -> float: ...
    @property
    def domain(self) -> str: ...
    @property
    def domains(self) -> list[str]: ...
    @property
    def fids(self) -> npt.NDArray[np.complex128]: ...
    @property
    def parameters(self) -> dict[str, object]: ...
    @property
    def hz(self) -> npt.NDArray[np.float64]: ...
    @property
    def ppm(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def array(self) -> dict[str, npt.NDArray[np.float64]]: ...
    @property
    def array_units(self) -> dict[str, str]: ...
    @property
    def list(self) -> list[str]: ...
    @property
    def recipe(self) -> list[str]: ...
    log: list[str]
    def __len__(self) -> int: ...
    def process(self, *ops: str, recipe: Optional[_Path] = None) -> DataSet: ...
    def write(self, path: _Path, *, text: bool = False, separate: bool = False) -> None: ...
    def peaks(self, *, fid: int = 0, threshold: float = 0.05) -> list[Peak]: ...
    def integrate(self, *regions: tuple[float, float], fid: int = 0, hz: bool = False) -> list[Integral]: ...
    def export(self, path: _Path, *, fid: int = 0, title: Optional[str] = None) -> None: ...
    def fit(self, model: str, *, point: int = 0, region: Optional[tuple[int, int]] = None,
            scale: float = 1.0) -> FitResult: ...

@dataclass
class CompileResult:
    info: list[str]
    warnings: list[str]
    messages: list[str]
    tables: dict[int, list[tuple[str, str, str]]]
    updates: list[str]
    def table(self, channel: int) -> list[str]: ...

@dataclass
class Peak:
    ppm: float
    hz: float
    height: float
    width_hz: float
    point: float

@dataclass
class Integral:
    from_ppm: float
    to_ppm: float
    from_hz: float
    to_hz: float
    integral: float
    relative: float

@dataclass
class FitResult:
    model: str
    formula: str
    parameters: dict[str, tuple[float, float, str]]
    lines: list[str]
    residual: float
    points: int
    x: npt.NDArray[np.float64]
    y: npt.NDArray[np.float64]
    fitted: npt.NDArray[np.float64]
    x_label: str
    def __getitem__(self, name: str) -> float: ...

@dataclass
class RunUpdate:
    data: DataSet
    scan: int
    position: int

def version() -> str: ...
def operations() -> list[str]: ...
def compile(program: _Path, *, set: Optional[Mapping[str, _Value]] = None, channels: int = 3) -> CompileResult: ...
def read(path: _Path) -> DataSet: ...
def run(program: _Path, *, device: Optional[str] = "sim", sim_config: Optional[_Path] = None,
        set: Optional[Mapping[str, _Value]] = None,
        array: Optional[Mapping[str, Union[tuple[_Value, _Value, _Value], Sequence[_Value]]]] = None,
        scans: Optional[int] = None, data: Optional[_Path] = None, speed: Optional[float] = None,
        step: Optional[int] = None, overwrite: bool = False,
        callback: Optional[Callable[[RunUpdate], None]] = None) -> DataSet: ...
def run_iter(program: _Path, **options: object) -> Iterator[RunUpdate]: ...
