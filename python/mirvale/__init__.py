"""mirvaleNMR from Python: compile pulse programs, read, process and write
data sets as numpy arrays, and run experiments on the spectrometer or on
its virtual stand-in.

Every function goes through the same core as the programs ``mirvale`` and
``mirvaleNMR``: a compile here gives the tables ``mirvale compile`` gives, a
processed set written here has the bytes ``mirvale process`` writes, and a
run is ``mirvale run`` with the same settings.

    >>> import mirvale
    >>> ds = mirvale.run("examples/nutation.ppg", sim_config="examples/nutation.ini",
    ...                  array={"P1": (1, 1, 20)}, speed=0)
    >>> ds.fids.shape
    (20, 1024)
"""

from __future__ import annotations

import atexit
import os
import queue
import re
import tempfile
import threading
import warnings
from dataclasses import dataclass, field
from typing import Callable, Iterator, Mapping, Optional, Sequence, Tuple, Union

from . import _mirvale
from ._mirvale import DataError, DataSet, ProcessError

__all__ = [
    "CompileError",
    "CompileResult",
    "DataError",
    "DataSet",
    "Error",
    "FitResult",
    "Integral",
    "Peak",
    "ProcessError",
    "RunError",
    "RunUpdate",
    "compile",
    "operations",
    "read",
    "run",
    "run_iter",
    "version",
]

__version__ = _mirvale.version().split()[0]


class Error(Exception):
    """A failure of mirvaleNMR's own (a compile error, a failed run)."""


class CompileError(Error):
    """The pulse program does not compile.

    ``number`` is the compiler's error number, ``line`` the line it names
    (counted from 1), ``file`` the imported file it names or None for the
    program itself, and ``messages`` every message of the compile.
    """

    def __init__(self, message: str, number: Optional[int], line: Optional[int], file: Optional[str],
                 messages: Sequence[str]):
        super().__init__(message)
        self.number = number
        self.line = line
        self.file = file
        self.messages = list(messages)


class RunError(Error):
    """A run did not end well; ``status`` is mirvale run's exit status,
    ``log`` its output lines, and ``dataset`` what was saved (or None)."""

    def __init__(self, message: str, status: int, log: Sequence[str], dataset: Optional[DataSet]):
        super().__init__(message)
        self.status = status
        self.log = list(log)
        self.dataset = dataset


@dataclass
class CompileResult:
    """What a compile gives, as ``mirvale compile`` prints it.

    ``tables`` maps each rf channel (1, 2, 3) to its compiled lines, each a
    tuple (line, lines per command, mnemonic) as ``mirvale compile
    --listing`` prints them; ``updates`` holds the receiver and pulse
    programmer commands of the run-time updates that ``set`` asked for.
    """

    info: list = field(default_factory=list)
    warnings: list = field(default_factory=list)
    messages: list = field(default_factory=list)
    tables: dict = field(default_factory=dict)
    updates: list = field(default_factory=list)

    def table(self, channel: int) -> list:
        """The compiled lines of one channel, as ``--export`` writes them."""
        return [row[0] for row in self.tables[channel]]


@dataclass
class Peak:
    """One line of a spectrum, as ``mirvale peaks`` lists it: its shift in
    ppm (NaN without a ppm scale), Hz from the carrier, the height of the
    real part at its top (negative for a line pointing down), the full width
    at half height in Hz, and its top as a fractional point index."""

    ppm: float
    hz: float
    height: float
    width_hz: float
    point: float


@dataclass
class Integral:
    """The integral of a spectrum's real part over a region, as ``mirvale
    integrate`` prints it, with its ratio to the first region's."""

    from_ppm: float
    to_ppm: float
    from_hz: float
    to_hz: float
    integral: float
    relative: float


@dataclass
class FitResult:
    """A model fitted to an arrayed set's curve, as ``mirvale fit`` prints it.

    ``parameters`` maps each parameter's name (A, B, T1, T2, P90, tau, C) to
    (value, standard error, unit); ``lines`` are the printed lines
    ("T1 = 100.2 ± 0.3 ms"); ``x``, ``y`` the curve against the first
    arrayed variable (labelled ``x_label``) and ``fitted`` the model there;
    ``residual`` the root mean square of the differences.
    """

    model: str
    formula: str
    parameters: dict
    lines: list
    residual: float
    points: int
    x: object
    y: object
    fitted: object
    x_label: str

    def __getitem__(self, name: str) -> float:
        """The fitted value of one parameter: ``fit["T1"]``."""
        return self.parameters[name][0]


@dataclass
class RunUpdate:
    """One step of a run: the acquisition data as they stand after ``scan``
    scans of array position ``position`` (1-based; 0 without an array)."""

    data: DataSet
    scan: int
    position: int


_ERROR_HEADER = re.compile(r"\[ERROR \((\d+)\) AT LINE (\d+)(?: OF (.*?))?\]")


def version() -> str:
    """The core's version, as ``mirvale --version`` gives it."""
    return _mirvale.version()


def operations() -> list:
    """The processing operations, one line each, as ``mirvale process
    --help`` lists them (NAME[:PARAMETER,...] and what it does)."""
    return list(_mirvale.operation_help())


def _value_text(value) -> str:
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        raise TypeError("a variable takes a number, or a text such as '5u' for a time")
    return repr(value) if isinstance(value, float) else str(value)


def compile(program: Union[str, os.PathLike], *, set: Optional[Mapping[str, object]] = None,
            channels: int = 3) -> CompileResult:
    """Compiles a pulse program file as the window's Compile does.

    ``set`` applies run-time updates after the compile, as ``mirvale
    compile --set NAME=VALUE`` does (a time takes its unit letter: "5u").
    A program that does not compile raises CompileError with the line and
    number of its first error; an update the compiler refuses raises it too.
    """
    settings = [(name.upper(), _value_text(v)) for name, v in (set or {}).items()]
    r = _mirvale.compile(os.fspath(program), settings, channels)
    messages = list(r["messages"])
    if not r["compiled"] or r["update_refused"]:
        first = next((m for m in messages if m.startswith("[ERROR")), messages[0] if messages else "compile failed")
        found = _ERROR_HEADER.search(first)
        number = int(found.group(1)) if found else None
        line = int(found.group(2)) if found else None
        file = found.group(3) if found else None
        raise CompileError(first, number, line, file, messages)
    return CompileResult(info=list(r["info"]), warnings=list(r["warnings"]), messages=messages,
                         tables={c: list(rows) for c, rows in r["tables"].items()}, updates=list(r["updates"]))


def read(path: Union[str, os.PathLike]) -> DataSet:
    """Reads a data set as ``mirvale info`` and the Data Process page do: a
    .sm2p/.sm2d pair (either file, or their base name), a Bruker folder or
    its acqus, a Vnmr folder or its procpar. Raises DataError with the
    reader's message."""
    return _mirvale.read(os.fspath(path))


def _process(self: DataSet, *ops: str, recipe: Optional[Union[str, os.PathLike]] = None) -> DataSet:
    """Applies operations to a copy of the set and returns it.

    Each operation is a recipe line, as ``mirvale process --op`` takes it
    ("fft", "phase0:90", "zerofill:2048"); ``recipe`` names a recipe file,
    whose lines go first. The list goes on from this set's (``list``), so
    consecutive phase corrections merge as they do on the Data Process page.
    A refused or failed operation raises ProcessError; one that changes
    nothing is left out of the list with a warning.
    """
    new, notes = self._process(list(ops), None if recipe is None else os.fspath(recipe))
    for note in notes:
        warnings.warn(note, stacklevel=2)
    return new


def _write(self: DataSet, path: Union[str, os.PathLike], *, text: bool = False, separate: bool = False) -> None:
    """Writes the set as a .sm2p/.sm2d pair (``path`` names either file or
    the base name) as ``mirvale process`` writes OUT; ``text`` and
    ``separate`` add the text files as its --text and --separate do."""
    self._write(os.fspath(path), text, separate)


def _fit(self: DataSet, model: str, *, point: int = 0, region: Optional[Tuple[int, int]] = None,
         scale: float = 1.0) -> FitResult:
    """Fits a model to the set's curve against its first arrayed variable, as
    ``mirvale fit`` does: each FID's real value at ``point`` (or, with
    ``region`` (FROM, TO), the sum of its points FROM to TO), or for a
    transposed set the points of FID ``point``. ``model`` is "t1-inversion"
    A(1 - 2B exp(-t/T1)), "t1-saturation" A(1 - exp(-t/T1)), "t2" A exp(-t/T2),
    "nutation" A sin(pi/2 p/P90) exp(-p/tau) or "exp" A exp(-x/tau) + C;
    ``scale`` multiplies the variable (2 when it is half an echo time). A set
    without an array, or a curve the model cannot determine, raises
    ProcessError with the reason."""
    return FitResult(**self._fit(model, int(point), None if region is None else (int(region[0]), int(region[1])),
                                 float(scale)))


def _peaks(self: DataSet, *, fid: int = 0, threshold: float = 0.05) -> list:
    """The peaks of spectrum ``fid`` (highest ppm first), as ``mirvale
    peaks`` finds them: every line at least ``threshold`` of the largest
    and well above the noise. A list of Peak."""
    return [Peak(ppm=ppm, hz=hz, height=height, width_hz=width, point=point)
            for point, hz, ppm, height, width in self._peaks(int(fid), float(threshold))]


def _integrate(self: DataSet, *regions: Tuple[float, float], fid: int = 0, hz: bool = False) -> list:
    """The integrals of spectrum ``fid`` over regions (FROM, TO), in ppm
    (either order), or in Hz from the carrier with ``hz=True``, as ``mirvale
    integrate`` gives them. A list of Integral."""
    rows = self._integrate(int(fid), [(float(a), float(b)) for a, b in regions], bool(hz))
    known = self.ppm is not None
    params = self.parameters

    def ppm_of(offset: float) -> float:
        if not known:
            return float("nan")
        carrier, zero = params["carrier_MHz"], params["zero_ppm_MHz"]
        return (carrier - zero) * 1e6 / zero + offset / zero

    return [Integral(from_ppm=ppm_of(a), to_ppm=ppm_of(b), from_hz=a, to_hz=b, integral=v, relative=r)
            for a, b, v, r in rows]


def _export(self: DataSet, path: Union[str, os.PathLike], *, fid: int = 0, title: Optional[str] = None) -> None:
    """Writes FID or spectrum ``fid`` as JCAMP-DX 5.01 (the imaginary part,
    when there is one, as a second block), as ``mirvale export`` does; the
    title is the name of the file the set was read from (with " FID k" for
    a set of several), unless given."""
    self._export(os.fspath(path), int(fid), title)


def _repr(self: DataSet) -> str:
    return f"<mirvale.DataSet {len(self)} FIDs x {self.al} points, dw {self.dw:g} us, {self.domain}>"


DataSet.process = _process
DataSet.write = _write
DataSet.fit = _fit
DataSet.peaks = _peaks
DataSet.integrate = _integrate
DataSet.export = _export
DataSet.__repr__ = _repr


def _run_arguments(program, device, sim_config, set, array, scans, data, speed, step, overwrite) -> list:
    args = [os.fspath(program)]
    if device is not None:
        args += ["--device", device]
    if sim_config is not None:
        args += ["--sim-config", os.fspath(sim_config)]
    settings = dict(set or {})
    if scans is not None:
        settings["NA"] = int(scans)
    for name, value in settings.items():
        args += ["--set", f"{name}={_value_text(value)}"]
    for name, values in (array or {}).items():
        if isinstance(values, tuple):
            if len(values) != 3:
                raise ValueError(f"array {name}: a linear array takes (initial, increment, length)")
            args += ["--linear", f"{name}=" + ",".join(_value_text(v) for v in values)]
        else:
            args += ["--random", f"{name}=" + ",".join(_value_text(v) for v in values)]
    if data is not None:
        args += ["--data", os.fspath(data)]
    if speed is not None:
        args += ["--speed", _value_text(speed)]
    if step is not None:
        args += ["--step", str(int(step))]
    if overwrite:
        args.append("--overwrite")
    return args


_DATA_LINE = re.compile(r"^Data: (.*)\.sm2p and \.sm2d", re.MULTILINE)


def _saved(out: str) -> Optional[DataSet]:
    found = _DATA_LINE.findall(out)
    if not found:
        return None
    try:
        return read(found[-1] + ".sm2p")
    except DataError:
        return None


def run(program: Union[str, os.PathLike], *, device: Optional[str] = "sim",
        sim_config: Optional[Union[str, os.PathLike]] = None, set: Optional[Mapping[str, object]] = None,
        array: Optional[Mapping[str, object]] = None, scans: Optional[int] = None,
        data: Optional[Union[str, os.PathLike]] = None, speed: Optional[float] = None, step: Optional[int] = None,
        overwrite: bool = False, callback: Optional[Callable[[RunUpdate], None]] = None) -> DataSet:
    """Compiles, transfers and runs a pulse program as ``mirvale run`` does
    and returns the data set it saved.

    ``device`` is the USB backend ("sim", the virtual spectrometer; "ftdi";
    "d2xx"; None: nmr.ini's), ``sim_config`` the virtual spectrometer's
    settings file, ``set`` variables to change ({"P90": "5u"}), ``array``
    arrayed variables: a tuple (initial, increment, length) is a linear
    array (times in microseconds), a list the values of a random one.
    ``scans`` sets NA. ``data`` is the experiment folder the run is saved
    in (default: a temporary folder, removed afterwards; the returned set
    holds the data in memory). ``callback`` is called with a RunUpdate
    whenever the scan or array counter moves; an exception it raises stops
    the run and is raised again.

    The interpreter's lock is let go while the instruments work. Ctrl-C
    stops the run as Stop does, saves what was acquired and raises
    KeyboardInterrupt, whose ``dataset`` attribute holds it. A run that
    fails raises RunError.
    """
    with tempfile.TemporaryDirectory(prefix="mirvale-run-") as scratch:
        folder = data if data is not None else os.path.join(scratch, os.path.splitext(os.path.basename(program))[0])
        args = _run_arguments(program, device, sim_config, set, array, scans, folder, speed, step, overwrite)
        counted = None
        if callback is not None:
            def counted(ds, scan, position):
                callback(RunUpdate(ds, scan, position))
        status, out, err, callback_error = _mirvale.run(args, counted)
        dataset = _saved(out)
        log = out.splitlines()
        if dataset is not None:
            dataset.log = log
        if callback_error is not None:
            raise callback_error
        if status == 130:
            interrupt = KeyboardInterrupt("the run was stopped; what was acquired is saved")
            interrupt.dataset = dataset
            raise interrupt
        if status != 0:
            why = err.strip() or (log[-1] if log else f"mirvale run ended with status {status}")
            raise RunError(why, status, log, dataset)
        if dataset is None:
            raise RunError("the run saved no data set", status, log, None)
        return dataset


# The runs of run_iter generators still going, as (stop, worker). A worker
# left running when the interpreter ends would be cut off inside the
# instruments' code and take the process down with it: it is stopped as Stop
# does and waited for first.
_live_runs: "set[tuple[threading.Event, threading.Thread]]" = set()


@atexit.register
def _stop_live_runs() -> None:
    for stop, _ in list(_live_runs):
        stop.set()
    for _, worker in list(_live_runs):
        worker.join()


def run_iter(program: Union[str, os.PathLike], **options) -> Iterator[RunUpdate]:
    """The run of ``run`` (same keyword arguments, without ``callback``),
    yielding a RunUpdate whenever the scan or array counter moves, as the
    data arrive; the generator's return value (StopIteration.value) is the
    saved data set. Leaving the loop early stops the run as Stop does, and
    so does the end of the interpreter while the generator is still held:
    what was acquired is saved."""
    if "callback" in options:
        raise TypeError("run_iter yields the updates itself; it takes no callback")
    updates: "queue.Queue" = queue.Queue()
    stop = threading.Event()
    outcome = {}

    class _Stopped(Exception):
        pass

    def callback(update: RunUpdate) -> None:
        if stop.is_set():
            raise _Stopped()
        updates.put(update)

    def work() -> None:
        try:
            outcome["dataset"] = run(program, callback=callback, **options)
        except BaseException as e:  # handed to the iterating thread
            outcome["error"] = e
        finally:
            updates.put(None)

    worker = threading.Thread(target=work, name="mirvale-run", daemon=True)
    live = (stop, worker)
    _live_runs.add(live)
    worker.start()
    try:
        while True:
            update = updates.get()
            if update is None:
                break
            yield update
    finally:
        stop.set()
        worker.join()
        _live_runs.discard(live)
    error = outcome.get("error")
    if error is not None and not isinstance(error, _Stopped):
        raise error
    return outcome.get("dataset")
