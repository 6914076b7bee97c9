"""The Python package's read + process of a 256 x 16384 set beside mirvale
process on the same file (goal: within 10 %): mirvale.read().process()
against mirvale process --print-list, which reads, processes and prints the
list without writing; and read + process + write against the whole
mirvale process. Alternated rounds, medians.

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
    op_args = [a for op in ops for a in ("--op", op)]
    command = [args.cli, "process", source, cli_out] + op_args
    list_only = [args.cli, "process", source, "--print-list"] + op_args

    def by_cli(cmd):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - t

    def by_python(write):
        t = time.perf_counter()
        processed = mirvale.read(source).process(*ops)
        if write:
            processed.write(py_out)
        return time.perf_counter() - t

    by_cli(command), by_cli(list_only), by_python(True)  # warm the page cache and the tables
    cli_times, py_times, cli_list_times, py_read_times = [], [], [], []
    for _ in range(args.rounds):
        cli_list_times.append(by_cli(list_only))
        py_read_times.append(by_python(False))
        cli_times.append(by_cli(command))
        py_times.append(by_python(True))
    with open(cli_out.replace(".sm2p", ".sm2d"), "rb") as a, open(py_out.replace(".sm2p", ".sm2d"), "rb") as b:
        same = a.read() == b.read()
    c, p = statistics.median(cli_times), statistics.median(py_times)
    cl, pr = statistics.median(cli_list_times), statistics.median(py_read_times)
    print(f"set {args.fids} x {args.points}, operations {' '.join(ops)}, {args.rounds} alternated rounds, medians")
    print(f"  mirvale process --print-list        {cl * 1e3:8.1f} ms   (reads and processes)")
    print(f"  mirvale.read().process()            {pr * 1e3:8.1f} ms")
    print(f"  ratio Python / command line         {pr / cl:8.2f}   goal <= 1.10   {'met' if pr / cl <= 1.10 else 'MISSED'}")
    print(f"  mirvale process (whole command)     {c * 1e3:8.1f} ms   (reads, processes, writes)")
    print(f"  mirvale.read().process().write()    {p * 1e3:8.1f} ms")
    print(f"  ratio Python / command line         {p / c:8.2f}   (the command streams, overlapping I/O and work)")
    print(f"  same bytes written                  {'yes' if same else 'NO'}")
    sys.exit(0 if same else 1)
