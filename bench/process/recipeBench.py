#!/usr/bin/env python3
"""The processing recipe against numpy, and the peak memory of the command line.

    bench/process/recipeBench.py [BUILD_DIR]

BUILD_DIR is a Release build with the benchmarks (default: build-bench at
the top of the source tree; scripts/build.sh --bench makes one). Both sides
run on the same cores: the first of the CPUs the script may use for the
one-core figures, the first four of them (fewer where fewer are allowed)
for the others; pin the script with taskset on a shared machine. The
script

1. writes a data set of 256 FIDs x 16384 points with process_bench;
2. replays the recipe (zero-fill to 32768, Gaussian window, FFT, zero- and
   first-order phase) in memory through process_bench's kernel server and,
   in turn, the same steps in numpy on complex64 data (medians of
   alternating rounds), on one core and on four;
3. times loading the set into memory and multiplying it (`mirvale process
   IN --op mul:2 --print-list`, which writes nothing) against numpy reading
   the same file and multiplying;
4. runs the whole `mirvale process IN OUT --op ...` (read, process, write)
   and, in turn, a plain numpy script doing the same, wall time, medians of
   alternating rounds, and checks that both results agree to float32
   precision; and against the least any program can take for it, reading
   IN's bytes and writing OUT's, flushed to the disk as mirvale flushes
   them. numpy's clock starts once numpy is imported, and numpy computes
   only what it writes;
5. measures the peak memory of `mirvale process` on 1024 FIDs x 32768
   points (805 MB in memory) for a scalar multiplication, an FFT and a
   transpose, against the size of the set in memory.

numpy is a benchmark-only dependency (bench/packages.txt): when it is
missing, the script asks scripts/install-deps.sh for it and, should that
fail, measures our side alone.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECIPE = ["zerofill:16384", "apodize:gaussian,10", "fft", "phase0:30", "phase1:45"]
ROUNDS = 5

# The same constants as the operations use.
GAUSSIAN_WIDTH_FACTOR = 3.55971
PHASE_PI = 3.14159265358979


SYSTEM_PYTHON = "/usr/bin/python3"


def system_python_has_numpy():
    return (os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.access(SYSTEM_PYTHON, os.X_OK)
            and subprocess.run([SYSTEM_PYTHON, "-c", "import numpy"], stderr=subprocess.DEVNULL).returncode == 0)


def ensure_numpy():
    """True when numpy can be imported; may start the script again under the
    system's Python, where the Debian package installs it."""
    try:
        import numpy  # noqa: F401
        return True
    except ImportError:
        pass
    if not system_python_has_numpy():
        try:
            subprocess.run([os.path.join(ROOT, "scripts", "install-deps.sh"),
                            os.path.join(ROOT, "bench", "packages.txt")], check=True)
        except (subprocess.CalledProcessError, OSError):
            pass
    try:
        import numpy  # noqa: F401
        return True
    except ImportError:
        pass
    if system_python_has_numpy():
        sys.stdout.flush()
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    print("numpy is not available: only our own figures are measured")
    return False


# ---------------------------------------------------------------- numpy side

def read_pair(base):
    import numpy as np
    points = dw = sf1 = None
    with open(base + ".sm2p", "r") as f:
        for line in f:
            line = line.strip().lower().replace(" ", "")
            if line.startswith("point="):
                points = int(line[6:])
            elif line.startswith("dw="):
                dw = float(line[3:])
            elif line.startswith("sf1="):
                sf1 = float(line[4:])
    data = np.fromfile(base + ".sm2d", dtype="<f4")
    fids = data.size // (2 * points)
    return data[: fids * 2 * points].view(np.complex64).reshape(fids, points), points, dw, sf1


def numpy_recipe(x, dw, magnitude=True):
    """zerofill:16384, apodize:gaussian,10, fft, phase0:30, phase1:45 in complex64;
    with the magnitude channel that the set in memory holds when asked."""
    import numpy as np
    m, n = x.shape
    n2 = n + 16384
    y = np.zeros((m, n2), dtype=np.complex64)
    y[:, :n] = x
    dt = np.float32(dw) / 1e6
    i = np.arange(n2, dtype=np.float64)
    y *= np.exp(-(i * i) * dt * dt * 10.0 * 10.0 * GAUSSIAN_WIDTH_FACTOR).astype(np.float32)
    # The unscaled transform with the positive exponent, divided by N and
    # centred, is numpy's inverse transform shifted by half.
    y = np.fft.fftshift(np.fft.ifft(y, axis=1), axes=1).astype(np.complex64)
    y *= np.complex64(np.exp(1j * 30 * PHASE_PI / 180))
    y *= np.exp(1j * (45 * PHASE_PI / 180) * (0 - i) / n2).astype(np.complex64)
    return y, (np.abs(y) if magnitude else None)


def numpy_whole(inp, out):
    """Prints the milliseconds from the end of numpy's import to the end."""
    import numpy  # noqa: F401
    t0 = time.perf_counter()
    x, points, dw, sf1 = read_pair(inp)
    # The file holds no magnitude: none is computed.
    y, _ = numpy_recipe(x, dw, magnitude=False)
    y.tofile(out + ".sm2d")
    with open(out + ".sm2p", "w", newline="") as f:
        f.write("point=%d\r\ndw=%s\r\nsf1=%s\r\n" % (y.shape[1], repr(dw), repr(sf1)))
    print("%.3f" % ((time.perf_counter() - t0) * 1000))


def numpy_load_mul(inp):
    """Reads the pair into memory and multiplies it by 2; prints the
    milliseconds from the end of numpy's import."""
    import numpy as np
    t0 = time.perf_counter()
    x, _, _, _ = read_pair(inp)
    y = x * np.complex64(2)
    assert y.size
    print("%.3f" % ((time.perf_counter() - t0) * 1000))


def numpy_ms(args, cpus):
    out = subprocess.run(pinned([sys.executable, os.path.abspath(__file__)] + args, cpus), check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return float(out.split()[-1])


# ---------------------------------------------------------------- helpers

GNU_TIME = "/usr/bin/time"


def run_peak_kb(cmd):
    """Runs cmd; its wall seconds and its own peak resident size in KiB.

    A child started from this script shares the script's memory until it
    runs the command, and the kernel counts the script's peak (numpy and its
    arrays, some hundreds of MB) as the child's. GNU time starts the command
    from a small process of its own, so its figure is the command's alone;
    without it the figure may be too high by the script's size."""
    peak_file = None
    if os.access(GNU_TIME, os.X_OK):
        fd, peak_file = tempfile.mkstemp(prefix="mirvale-peak-")
        os.close(fd)
        cmd = [GNU_TIME, "-f", "%M", "-o", peak_file] + cmd
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    peak_kb = usage.ru_maxrss
    if peak_file:
        with open(peak_file) as f:
            text = f.read().split()
        os.remove(peak_file)
        if text and text[-1].isdigit():
            peak_kb = int(text[-1])
    if p.returncode != 0:
        sys.exit("failed (%d): %s" % (p.returncode, " ".join(cmd)))
    return wall, peak_kb


def pinned(cmd, cpus):
    return ["taskset", "-c", ",".join(str(c) for c in cpus)] + cmd


def in_memory_rounds(bench, inp, ops, numpy_ms, cpus):
    """Alternating rounds of process_bench's kernel server and of numpy_ms,
    both on `cpus`; the medians of ours, numpy's and the rounds' ratios."""
    server = subprocess.Popen(pinned([bench, "--kernel-server", inp + ".sm2p"] + ops, cpus), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    own = os.sched_getaffinity(0)
    os.sched_setaffinity(0, cpus)
    try:
        return kernel_rounds(server, numpy_ms)
    finally:
        os.sched_setaffinity(0, own)


def kernel_rounds(server, numpy_ms):
    ours, theirs, ratio = [], [], []
    for _ in range(ROUNDS):
        server.stdin.write("run\n")
        server.stdin.flush()
        line = server.stdout.readline()
        if not line:
            sys.exit("the kernel server stopped")
        ours.append(float(line))
        if numpy_ms:
            theirs.append(numpy_ms())
            ratio.append(ours[-1] / theirs[-1])
    server.stdin.close()
    server.wait()
    if not numpy_ms:
        return statistics.median(ours), None, None
    return statistics.median(ours), statistics.median(theirs), statistics.median(ratio)


def op_args(ops):
    args = []
    for op in ops:
        args += ["--op", op]
    return args


def figure(name, value, goal):
    text = "%8.2f" % value if value is not None else "%8s" % "-"
    print("%-66s %s %8s" % (name, text, goal))


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    mirvale = os.path.join(build, "cli", "mirvale")
    bench = os.path.join(build, "bench", "process", "process_bench")
    for exe in (mirvale, bench):
        if not os.access(exe, os.X_OK):
            sys.exit("%s is missing: build with -DMIRVALE_BUILD_BENCH=ON first" % exe)
    have_numpy = ensure_numpy()
    allowed = sorted(os.sched_getaffinity(0))
    one = allowed[:1]
    four = allowed[:4]
    print("cores: one core = CPU %d, %d cores = CPUs %s" % (one[0], len(four), ",".join(map(str, four))))
    work = tempfile.mkdtemp(prefix="mirvale-recipe-bench-")
    figures = []
    try:
        inp = os.path.join(work, "in256")
        subprocess.run([bench, "--write-input", inp, "256", "16384"], check=True)

        # ---- the recipe, and a transpose, in memory
        x = dw = None
        if have_numpy:
            import numpy as np
            x, _, dw, _ = read_pair(inp)
            x128 = x.astype(np.complex128)

        def numpy_kernel_ms():
            data = x.copy()
            t0 = time.perf_counter()
            numpy_recipe(data, dw)
            return (time.perf_counter() - t0) * 1000

        def numpy_transpose_ms():
            t0 = time.perf_counter()
            np.ascontiguousarray(x128.T)
            return (time.perf_counter() - t0) * 1000

        for label, ops, numpy_side, numpy_name, cpus, name, goal in (
                ("recipe " + ", ".join(RECIPE), RECIPE, numpy_kernel_ms, "numpy complex64", one,
                 "processing kernel on 256 x 16384, one core / numpy complex64", "<= 0.3"),
                ("recipe " + ", ".join(RECIPE), RECIPE, numpy_kernel_ms, "numpy complex64", four,
                 "processing kernel on 256 x 16384, %d cores / numpy complex64" % len(four),
                 "<= 0.15" if len(four) == 4 else "info"),
                ("transpose", ["transpose"], numpy_transpose_ms, "numpy transposed copy (complex128)", four,
                 "transpose 256 x 16384, %d cores / numpy transposed copy" % len(four), "<= 1.5")):
            ours, theirs, ratio = in_memory_rounds(bench, inp, ops, numpy_side if have_numpy else None, cpus)
            print("%s on 256 x 16384, in memory, %d core(s): ours %.1f ms" % (label, len(cpus), ours), end="")
            print(", %s %.1f ms" % (numpy_name, theirs) if have_numpy else "")
            figures.append((name, ratio, goal))

        # ---- loading the set into memory and multiplying it
        ours_ms, numpy_side_ms, ratios = [], [], []
        for _ in range(ROUNDS):
            wall, _ = run_peak_kb(pinned([mirvale, "process", inp + ".sm2p", "--op", "mul:2", "--print-list"], four))
            ours_ms.append(wall * 1000)
            if have_numpy:
                numpy_side_ms.append(numpy_ms(["--numpy-load-mul", inp], four))
                ratios.append(ours_ms[-1] / numpy_side_ms[-1])
        print("load + mul:2 in memory: ours %.1f ms" % statistics.median(ours_ms), end="")
        print(", numpy %.1f ms" % statistics.median(numpy_side_ms) if have_numpy else "")
        figures.append(("load + mul:2 of 256 x 16384 in memory / numpy load + multiply",
                        statistics.median(ratios) if have_numpy else None, "info"))

        # ---- the whole command line against a numpy script and the I/O floor
        ours_out = os.path.join(work, "ours")
        numpy_out = os.path.join(work, "numpy")
        floor_out = os.path.join(work, "floor.sm2d")
        ours_wall, numpy_wall, wall_ratio, floor_wall, floor_ratio = [], [], [], [], []

        def remove_pair(base):
            # Every side writes new files: replacing the last round's would
            # add the freeing of its blocks to the time.
            for ext in (".sm2p", ".sm2d"):
                if os.path.exists(base + ext):
                    os.remove(base + ext)

        for _ in range(ROUNDS):
            remove_pair(ours_out)
            wall, _ = run_peak_kb(pinned([mirvale, "process", inp + ".sm2p", ours_out + ".sm2p"] + op_args(RECIPE),
                                         four))
            ours_wall.append(wall * 1000)
            out_bytes = os.path.getsize(ours_out + ".sm2d") + os.path.getsize(ours_out + ".sm2p")
            wall, _ = run_peak_kb(pinned([bench, "--io-floor", inp + ".sm2p", inp + ".sm2d", floor_out,
                                          str(out_bytes)], four))
            floor_wall.append(wall * 1000)
            floor_ratio.append(ours_wall[-1] / floor_wall[-1])
            os.remove(floor_out)
            if have_numpy:
                remove_pair(numpy_out)
                numpy_wall.append(numpy_ms(["--numpy-whole", inp, numpy_out], four))
                wall_ratio.append(ours_wall[-1] / numpy_wall[-1])
        print("whole mirvale process: %.0f ms, reading IN and writing OUT's bytes %.0f ms" %
              (statistics.median(ours_wall), statistics.median(floor_wall)), end="")
        if have_numpy:
            print(", plain numpy script %.0f ms (after its import)" % statistics.median(numpy_wall))
            ours_y, ours_points, _, _ = read_pair(ours_out)
            numpy_y, _, _, _ = read_pair(numpy_out)
            if ours_y.shape != numpy_y.shape:
                sys.exit("the results differ in shape: %s and %s" % (ours_y.shape, numpy_y.shape))
            scale = float(np.max(np.abs(numpy_y)))
            worst = float(np.max(np.abs(ours_y.astype(np.complex128) - numpy_y.astype(np.complex128)))) / scale
            agree = worst <= 1e-5
            print("results agree to float32 precision: %s (largest difference %.2e of the largest value)" %
                  ("yes" if agree else "NO", worst))
            if not agree:
                sys.exit(1)
        else:
            print()
        figures.append(("whole mirvale process of that recipe / plain numpy, wall",
                        statistics.median(wall_ratio) if have_numpy else None, "<= 0.3"))
        figures.append(("whole mirvale process / reading IN and writing OUT", statistics.median(floor_ratio),
                        "<= 1.5"))
        for f in os.listdir(work):
            os.remove(os.path.join(work, f))

        # ---- peak memory on 1024 x 32768
        big = os.path.join(work, "big")
        subprocess.run([bench, "--write-input", big, "1024", "32768"], check=True)
        set_bytes = 1024 * 32768 * 3 * 8
        for name, ops, goal in (("peak memory, load + mul:2 of 1024 x 32768 / set size", ["mul:2"], "<= 1.3"),
                                ("peak memory, load + fft of 1024 x 32768 / set size", ["fft"], "<= 1.3"),
                                ("peak memory, transpose of 1024 x 32768 / set size", ["transpose"], "<= 2"),
                                # Without OUT the set is read whole and
                                # processed in memory, as the window does.
                                ("peak memory, load + fft in memory (--print-list) / set size",
                                 ["fft", "--print-list"], "<= 1.3")):
            out = [] if "--print-list" in ops else [os.path.join(work, "out.sm2p")]
            _, peak_kb = run_peak_kb([mirvale, "process", big + ".sm2p"] + out +
                                     op_args([op for op in ops if op != "--print-list"]) +
                                     [op for op in ops if op == "--print-list"])
            figures.append((name, peak_kb * 1024 / set_bytes, goal))
            for f in ("out.sm2p", "out.sm2d"):
                if os.path.exists(os.path.join(work, f)):
                    os.remove(os.path.join(work, f))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("%-66s %8s %8s" % ("figure (medians of %d alternating rounds)" % ROUNDS, "value", "goal"))
    for f in figures:
        figure(*f)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--numpy-whole":
        numpy_whole(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "--numpy-load-mul":
        numpy_load_mul(sys.argv[2])
    else:
        main()
