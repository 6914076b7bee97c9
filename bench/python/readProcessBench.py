"""The Python package's read + process + write of a 256 x 16384 set beside
mirvale process on the same files (goal: within 10 %), alternated rounds,
medians.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/readProcessBench.py [--cli build/cli/mirvale]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import mirvale

parser = argparse.ArgumentParser()
parser.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "cli", "mirvale"))
parser.add_argument("--rounds", type=int, default=9)
parser.add_argument("--fids", type=int, default=256)
parser.add_argument("--points", type=int, default=16384)
args = parser.parse_args()
ops = ["mul:2", "phase0:30", "fft"]

with tempfile.TemporaryDirectory() as scratch:
    rng = np.random.default_rng(1)
    x = (rng.normal(size=(args.fids, args.points)) + 1j * rng.normal(size=(args.fids, args.points))).astype(np.complex64)
    source = os.path.join(scratch, "in.sm2p")
    mirvale.DataSet(x, dw=10.0, sf1=100.0).write(source)
    cli_out = os.path.join(scratch, "cli.sm2p")
    py_out = os.path.join(scratch, "py.sm2p")
    command = [args.cli, "process", source, cli_out] + [a for op in ops for a in ("--op", op)]

    def by_cli():
        t = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - t

    def by_python():
        t = time.perf_counter()
        mirvale.read(source).process(*ops).write(py_out)
        return time.perf_counter() - t

    by_cli(), by_python()  # warm the page cache and the tables
    cli_times, py_times = [], []
    for _ in range(args.rounds):
        cli_times.append(by_cli())
        py_times.append(by_python())
    with open(cli_out.replace(".sm2p", ".sm2d"), "rb") as a, open(py_out.replace(".sm2p", ".sm2d"), "rb") as b:
        same = a.read() == b.read()
    c, p = statistics.median(cli_times), statistics.median(py_times)
    print(f"set {args.fids} x {args.points}, operations {' '.join(ops)}, {args.rounds} alternated rounds, medians")
    print(f"  mirvale process (whole command)     {c * 1e3:8.1f} ms")
    print(f"  mirvale.read().process().write()    {p * 1e3:8.1f} ms")
    print(f"  ratio Python / command line         {p / c:8.2f}   goal <= 1.10   {'met' if p / c <= 1.10 else 'MISSED'}")
    print(f"  same bytes written                  {'yes' if same else 'NO'}")
    sys.exit(0 if same else 1)
