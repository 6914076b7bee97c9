"""The Python package against the command line and independent references:
the real data sets' expected values, numpy's transform, and the bytes that
mirvale process and mirvale run write with the same settings."""

import json
import os
import pathlib
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import mirvale

SOURCE = pathlib.Path(os.environ.get("MIRVALE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CLI = os.environ.get("MIRVALE_CLI", str(SOURCE / "build" / "cli" / "mirvale"))
REAL = SOURCE / "tests" / "testdata" / "real"
EXAMPLES = SOURCE / "examples"


def cli(*args, cwd=None):
    return subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, cwd=cwd,
                          env={**os.environ, "XDG_CONFIG_HOME": os.environ.get("XDG_CONFIG_HOME", "/nonexistent")})


@pytest.fixture(autouse=True)
def own_config(tmp_path, monkeypatch):
    # Neither the programs nor the package may read the user's nmr.ini.
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    (tmp_path / "home").mkdir()


def test_real_sets_read_as_an_independent_reader_reads_them():
    expected = json.loads((REAL / "expected.json").read_text())
    assert len(expected) == 3
    for folder, e in expected.items():
        ds = mirvale.read(REAL / folder)
        assert ds.parameters["format"] == {"Bruker": "bruker", "Varian": "vnmr"}[e["format"]], folder
        assert (ds.al, len(ds)) == (e["al"], e["fids"]), folder
        assert ds.dw == pytest.approx(e["dw_us"], rel=1e-7)
        assert ds.sf1 == pytest.approx(e["sf1_MHz"], rel=1e-7)
        fids = ds.fids
        assert fids.shape == (e["fids"], e["al"]) and fids.dtype == np.complex128
        # The independent reader gives the stored words; a Varian point is
        # their conjugate, so that its spectrum stands the instrument's way round.
        point = (lambda re, im: complex(re, -im)) if e["format"] == "Varian" else complex
        np.testing.assert_array_equal(fids[0, :4], [point(*p) for p in e["first_points"]])
        assert fids[-1, 100] == point(*e["point_100_of_last_fid"])
        assert np.abs(fids).sum() == pytest.approx(e["sum_abs"], rel=1e-6)
        # Made once, and not to be written into (a processed set is a new one).
        assert ds.fids is fids and not fids.flags.writeable


def test_read_refuses_what_is_not_a_data_set_with_the_readers_message(tmp_path):
    with pytest.raises(mirvale.DataError, match="does not exist"):
        mirvale.read(tmp_path / "nothing.sm2p")
    (tmp_path / "short.sm2p").write_text("al=1024\ndw=10\nsf1=100\n")
    (tmp_path / "short.sm2d").write_bytes(b"\0" * 100)
    with pytest.raises(mirvale.DataError):
        mirvale.read(tmp_path / "short.sm2p")


def test_the_transform_is_numpys_centred_inverse_transform():
    rng = np.random.default_rng(3)
    x = rng.normal(size=(3, 256)) + 1j * rng.normal(size=(3, 256))
    ds = mirvale.DataSet(x, dw=10.0, sf1=100.0)
    spectrum = ds.process("fft")
    assert spectrum.domain == "frequency" and spectrum.list == ["1: Fast Fourier transformation (FFT)"]
    # exp(+2 pi i k n / N) over N, zero frequency at the middle point.
    reference = np.fft.fftshift(np.fft.ifft(x, axis=1), axes=1)
    np.testing.assert_allclose(spectrum.fids, reference, rtol=0, atol=1e-9 * np.abs(reference).max())
    # The set processed is left as it was.
    np.testing.assert_array_equal(ds.fids, x)


def test_process_writes_the_bytes_mirvale_process_writes(tmp_path):
    source = REAL / "bruker" / "coffee-2d"
    ops = ["zerofill:100", "fft", "phase0:30", "phase0:15", "phase1:40", "dcoffset:64"]
    by_cli = tmp_path / "cli.sm2p"
    done = cli("process", source, by_cli, *[a for op in ops for a in ("--op", op)])
    assert done.returncode == 0, done.stderr
    ds = mirvale.read(source).process(*ops[:3]).process(*ops[3:])
    # Consecutive phase corrections merge across calls as within one.
    assert ds.list == done.stdout.splitlines()
    by_python = tmp_path / "py.sm2p"
    ds.write(by_python)
    for ext in (".sm2p", ".sm2d"):
        assert by_python.with_suffix(ext).read_bytes() == by_cli.with_suffix(ext).read_bytes(), ext


def test_process_refusals_and_bad_operations_raise_with_the_reason():
    ds = mirvale.DataSet(np.ones((1, 64)), dw=1.0)
    with pytest.raises(mirvale.ProcessError, match="nosuchop"):
        ds.process("nosuchop")
    with pytest.raises(mirvale.ProcessError, match="zerofill"):
        ds.process("zerofill:-3")
    with pytest.raises(mirvale.ProcessError, match="Too many points"):
        ds.process("zerofill:70000")
    with pytest.warns(UserWarning, match="changes nothing"):
        same = ds.process("mul:1")
    assert same.list == []


def test_compile_gives_the_tables_mirvale_compile_exports(tmp_path):
    done = cli("compile", EXAMPLES / "onepulse.ppg", "--set", "P90=7u", "--export", tmp_path / "t")
    assert done.returncode == 0, done.stderr
    r = mirvale.compile(EXAMPLES / "onepulse.ppg", set={"P90": "7u"})
    for channel in (1, 2, 3):
        assert r.table(channel) == (tmp_path / f"t.ch{channel}").read_text().splitlines()
    assert r.updates and all(line in done.stdout.splitlines() for line in r.updates)


def test_a_compile_error_raises_with_its_number_and_line(tmp_path):
    program = tmp_path / "bad.ppg"
    program.write_text(textwrap.dedent("""\
        uses = gates.ini;
        clk = 160;
        aux NA = 1;
        start
        pulse(5u; NOSUCHGATE)
        """))
    (tmp_path / "gates.ini").write_text((EXAMPLES / "gates.ini").read_text())
    with pytest.raises(mirvale.CompileError) as caught:
        mirvale.compile(program)
    assert caught.value.line == 5 and caught.value.number is not None
    assert str(caught.value) in cli("compile", program).stdout.splitlines()


def test_a_run_is_mirvale_run_with_the_same_settings(tmp_path):
    settings = ["--device", "sim", "--sim-config", EXAMPLES / "nutation.ini", "--speed", "0"]
    done = cli("run", EXAMPLES / "nutation.ppg", *settings, "--linear", "P1=1,1,6", "--data", tmp_path / "cli")
    assert done.returncode == 0, done.stderr
    updates = []
    ds = mirvale.run(EXAMPLES / "nutation.ppg", sim_config=EXAMPLES / "nutation.ini", speed=0,
                     array={"P1": (1, 1, 6)}, data=tmp_path / "py", callback=updates.append)
    assert (tmp_path / "py" / "py.sm2d").read_bytes() == (tmp_path / "cli" / "cli.sm2d").read_bytes()
    assert ds.fids.shape == (6, 1024)
    # Every position is told as it arrives, the last one complete.
    positions = [u.position for u in updates]
    assert positions == sorted(positions) and set(positions) >= {1, 6}
    last = updates[-1]
    assert last.position == 6 and len(last.data) == 6
    # The 90-degree pulse (5 us at 50 kHz) gives the largest first point.
    assert int(np.argmax(ds.fids[:, 0].real)) == 4
    # The array comes with the data, and stays with them through a transpose.
    np.testing.assert_array_equal(ds.array["P1"], [1, 2, 3, 4, 5, 6])
    assert ds.array_units == {"P1": "us"} and ds.parameters["array_along"] == "fids"
    curve = ds.process("transpose")
    np.testing.assert_array_equal(curve.array["P1"], ds.array["P1"])
    assert curve.parameters["array_along"] == "points"


def test_a_run_that_fails_raises_with_the_commands_reason(tmp_path):
    with pytest.raises(mirvale.RunError, match="NOSUCH") as caught:
        mirvale.run(EXAMPLES / "nutation.ppg", sim_config=EXAMPLES / "nutation.ini", speed=0,
                    set={"NOSUCH": 1}, data=tmp_path / "d")
    assert caught.value.status != 0


def test_ctrl_c_during_a_run_stops_it_and_keeps_what_was_acquired(tmp_path):
    # In a process of its own: the interrupt is sent while the run goes on.
    script = textwrap.dedent(f"""\
        import os, signal, mirvale
        def at(update):
            if update.scan == 2:
                os.kill(os.getpid(), signal.SIGINT)
        try:
            mirvale.run({str(EXAMPLES / "onepulse.ppg")!r}, sim_config={str(EXAMPLES / "nutation.ini")!r},
                        speed=50, data={str(tmp_path / "stopped")!r}, callback=at)
            print("finished")
        except KeyboardInterrupt as e:
            print("interrupted", len(e.dataset), e.dataset.fids.shape)
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env={**os.environ})
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[:2] == ["interrupted", "1"], done.stdout
    kept = mirvale.read(tmp_path / "stopped" / "stopped.sm2p")
    assert kept.fids.shape == (1, 1024) and np.abs(kept.fids).max() > 0
    log = (tmp_path / "stopped").glob("*.log")
    assert any("aborted" in p.read_text() for p in log)


def test_run_iter_yields_the_updates_and_returns_the_set(tmp_path):
    it = mirvale.run_iter(EXAMPLES / "nutation.ppg", sim_config=EXAMPLES / "nutation.ini", speed=0,
                          array={"P1": (1, 1, 3)}, data=tmp_path / "it")
    seen = []
    while True:
        try:
            seen.append(next(it).position)
        except StopIteration as end:
            ds = end.value
            break
    assert max(seen) == 3 and ds.fids.shape == (3, 1024)


def test_a_script_that_ends_during_a_run_iter_run_keeps_what_was_acquired(tmp_path):
    # The generator is still held when the interpreter ends: its run stops
    # as Stop does and is saved, instead of being cut off with nothing kept.
    script = textwrap.dedent(f"""
        import mirvale
        it = mirvale.run_iter({str(EXAMPLES / "nutation.ppg")!r}, sim_config={str(EXAMPLES / "nutation.ini")!r},
                              speed=1, array={{"P1": (1, 1, 20)}}, data={str(tmp_path / "left")!r})
        for update in it:
            if update.scan >= 1:
                break
        print("scan", update.scan)
        """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env={**os.environ})
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("scan"), done.stdout
    kept = mirvale.read(tmp_path / "left" / "left.sm2p")
    assert 1 <= len(kept) < 20 and np.abs(kept.fids).max() > 0


def test_the_readmes_example_fits_the_90_degree_pulse():
    done = subprocess.run([sys.executable, str(EXAMPLES / "nutation_fit.py")], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    p90 = float(done.stdout.split("P90 = ")[1].split()[0])
    assert p90 == pytest.approx(5.0, rel=0.01)


def test_other_threads_go_on_while_a_run_works(tmp_path):
    import threading
    import time
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.monotonic())
            done.wait(0.002)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start = time.monotonic()
        mirvale.run(EXAMPLES / "onepulse.ppg", sim_config=EXAMPLES / "nutation.ini", speed=50, data=tmp_path / "d")
        end = time.monotonic()
    finally:
        done.set()
        counter.join()
    # The counting thread went on all through the run (16 scans of 40 ms),
    # not only once it had ended.
    during = [t for t in ticks if start < t < end]
    assert end - start > 0.3 and len(during) > 20
    assert max(b - a for a, b in zip([start] + during, during + [end])) < 0.2


def test_the_ppm_scale_puts_known_lines_at_their_shifts():
    # In CD3OD: HOD at 4.87 ppm, the residual CHD2OD quintet at 3.31 ppm.
    spectrum = mirvale.read(REAL / "vnmr" / "proton").process("fft")
    magnitude, ppm = np.abs(spectrum.fids[0]), spectrum.ppm
    assert ppm[int(np.argmax(magnitude))] == pytest.approx(4.87, abs=0.02)
    upfield = ppm < 4.0
    assert ppm[upfield][int(np.argmax(magnitude[upfield]))] == pytest.approx(3.31, abs=0.02)
    # Hz from the carrier fall as the index rises, one point apart by SW / N.
    hz = spectrum.hz
    assert hz[0] > 0 > hz[-1] and np.diff(hz) == pytest.approx(-1e6 / spectrum.dw / spectrum.al)
    assert mirvale.DataSet(np.ones(8), dw=1.0).ppm is None


def test_a_fit_gives_what_mirvale_fit_prints(tmp_path):
    ds = mirvale.run(EXAMPLES / "nutation.ppg", sim_config=EXAMPLES / "nutation.ini", speed=0,
                     array={"P1": (1, 1, 20)}, data=tmp_path / "n")
    fit = ds.fit("nutation")
    # 50 kHz nutation: the 90-degree pulse is 5 us.
    assert fit["P90"] == pytest.approx(5.0, rel=0.01) and fit.parameters["P90"][2] == "us"
    assert fit.points == 20 and fit.x_label == "P1 (us)"
    np.testing.assert_array_equal(fit.x, np.arange(1, 21))
    printed = cli("fit", tmp_path / "n" / "n.sm2p", "--model", "nutation").stdout.splitlines()
    assert all(line in printed for line in fit.lines) and fit.lines
    with pytest.raises(mirvale.ProcessError, match="no array"):
        mirvale.DataSet(np.ones((3, 8)), dw=1.0).fit("t2")


def test_peaks_integrals_and_export_are_those_of_the_command_line(tmp_path):
    source = REAL / "vnmr" / "proton"
    ops = ["fft", "autophase"]
    op_args = [a for op in ops for a in ("--op", op)]
    spectrum = mirvale.read(source).process(*ops)

    assert cli("peaks", source, *op_args, "--threshold", "0.1", "--csv", tmp_path / "p.csv").returncode == 0
    rows = [line.split(",") for line in (tmp_path / "p.csv").read_text().splitlines()]
    assert rows[0] == ["ppm", "hz", "height", "width_hz"]
    peaks = spectrum.peaks(threshold=0.1)
    assert len(peaks) == len(rows) - 1 and peaks
    for peak, row in zip(peaks, rows[1:]):
        assert [peak.ppm, peak.hz, peak.height, peak.width_hz] == pytest.approx([float(x) for x in row], rel=1e-7)
    # The largest line is HOD at 4.87 ppm.
    assert max(peaks, key=lambda p: p.height).ppm == pytest.approx(4.87, abs=0.02)

    assert cli("integrate", source, *op_args, "--region", "5.0:4.7", "--region", "3.2:3.4",
               "--csv", tmp_path / "i.csv").returncode == 0
    rows = [line.split(",") for line in (tmp_path / "i.csv").read_text().splitlines()][1:]
    integrals = spectrum.integrate((5.0, 4.7), (3.2, 3.4))
    for g, row in zip(integrals, rows):
        assert [g.from_ppm, g.to_ppm, g.integral, g.relative] == pytest.approx([float(x) for x in row], rel=1e-7)
    assert integrals[0].relative == 1.0 and len(integrals) == 2
    # The same regions in Hz from the carrier give the same integrals.
    in_hz = spectrum.integrate(*[(g.from_hz, g.to_hz) for g in integrals], hz=True)
    assert [g.integral for g in in_hz] == pytest.approx([g.integral for g in integrals], rel=1e-12)

    assert cli("export", source, tmp_path / "cli.jdx", *op_args).returncode == 0
    mirvale.read(source).process(*ops).export(tmp_path / "py.jdx")
    assert (tmp_path / "py.jdx").read_bytes() == (tmp_path / "cli.jdx").read_bytes()

    with pytest.raises(mirvale.ProcessError, match="time signal"):
        mirvale.read(source).peaks()
    with pytest.raises(IndexError):
        spectrum.peaks(fid=1)


def test_write_is_all_or_nothing_and_warns_of_values_it_cannot_hold(tmp_path):
    ds = mirvale.DataSet(np.full((2, 16), 1e39 + 0j), dw=1.0)
    with pytest.warns(UserWarning, match="INF"):
        ds.write(tmp_path / "big.sm2p")
    # A pair that cannot be written leaves nothing behind and says why.
    (tmp_path / "file").write_text("not a folder")
    with pytest.raises(mirvale.DataError):
        mirvale.DataSet(np.ones((1, 16)), dw=1.0).write(tmp_path / "file" / "x.sm2p")
    kept = tmp_path / "kept.sm2p"
    mirvale.DataSet(np.ones((1, 16)), dw=1.0).write(kept)
    before = kept.with_suffix(".sm2d").read_bytes()
    mirvale.DataSet(np.full((1, 16), 2.0 + 0j), dw=1.0).write(kept)
    assert kept.with_suffix(".sm2d").read_bytes() != before
    left = sorted(p.name for p in tmp_path.iterdir() if p.name not in ("home", "config"))
    assert left == ["big.sm2d", "big.sm2p", "file", "kept.sm2d", "kept.sm2p"]
