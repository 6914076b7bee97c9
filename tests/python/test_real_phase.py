"""The phase of the real Bruker spectra after the digital filter's group
delay is taken out, against a reference of its own: the raw FID read from
its bytes with numpy and fitted, in the time domain, as a sum of decaying
lines that start at the recorded delay. Lines that start in phase there need
no first-order phase; a timing left over of tau points turns a line at f
cycles per point by -2 pi f tau, which is the first-order phase 360 tau
degrees across the spectrum in the convention of phase1 and autophase."""

import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("MIRVALE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CLI = os.environ.get("MIRVALE_CLI", str(SOURCE / "build" / "cli" / "mirvale"))
REAL = SOURCE / "tests" / "testdata" / "real" / "bruker"


def raw_fid(folder):
    """FID 0 of the set, from acqus and the data file alone."""
    keys = dict(re.findall(r"##\$(\w+)=\s*(\S+)", (folder / "acqus").read_text(errors="replace")))
    td = int(keys["TD"])
    words = np.fromfile(folder / ("ser" if (folder / "ser").exists() else "fid"),
                        dtype=(">" if keys["BYTORDA"] == "1" else "<") + "i4", count=td).astype(float)
    return words[0::2] + 1j * words[1::2]


def line_model(k, f, r, d):
    return np.exp((2j * np.pi * f[None, :] - r[None, :]) * (k - d)[:, None])


def fit_lines(z, d, first, count):
    """The `count` strongest lines of z[first:] as B_j exp((2 pi i f_j - r_j)(k - d)),
    frequencies and decays by Levenberg-Marquardt, amplitudes by least squares."""
    n = len(z)
    spectrum = np.abs(np.fft.fft(z, 4 * n))
    grid = np.fft.fftfreq(4 * n)
    tops = [j for j in range(4 * n) if spectrum[j] == spectrum[np.arange(j - 8, j + 9) % (4 * n)].max()]
    tops = sorted(tops, key=lambda j: -spectrum[j])[:count]
    f, r = grid[tops], np.full(len(tops), 2e-3)
    k = np.arange(first, n, dtype=float)
    y = z[first:]

    def solve(f, r):
        m = line_model(k, f, r, d)
        b = np.linalg.lstsq(m, y, rcond=None)[0]
        return m, b, np.sum(np.abs(y - m @ b) ** 2)

    m, b, cost = solve(f, r)
    damping = 1e-3
    for _ in range(40):
        t = (k - d)[:, None]
        jac = np.hstack([m, 1j * m, 2j * np.pi * t * m * b, -t * m * b])
        jac = np.vstack([jac.real, jac.imag])
        res = y - m @ b
        h = jac.T @ jac
        g = jac.T @ np.concatenate([res.real, res.imag])
        while damping < 1e6:
            step = np.linalg.solve(h + damping * np.diag(np.diag(h)), g)
            c = len(f)
            f2, r2 = f + step[2 * c:3 * c], np.maximum(r + step[3 * c:], 1e-7)
            m2, b2, cost2 = solve(f2, r2)
            if cost2 < cost:
                f, r, m, b, cost = f2, r2, m2, b2, cost2
                damping = max(damping / 3, 1e-9)
                break
            damping *= 10
        else:
            break
    return f, b, cost / np.sum(np.abs(y) ** 2)


def timing_left_over(f, b):
    """tau (points) that brings the lines' phases together, with the lines
    more than 45 degrees off the others' fit left out (a line of another
    coherence or a crowded multiplet the fit split otherwise)."""
    use = np.abs(b) > 0.02 * np.abs(b).max()
    taus = np.linspace(-1, 1, 8001)
    for _ in range(3):
        w, p, ff = np.abs(b[use]), np.angle(b[use]), f[use]
        coherence = np.abs((w[None, :] * np.exp(1j * (p[None, :] + 2 * np.pi * ff[None, :] * taus[:, None]))).sum(1))
        tau = taus[np.argmax(coherence)]
        phase0 = np.angle(np.sum(w * np.exp(1j * (p + 2 * np.pi * ff * tau))))
        off = np.abs(np.angle(np.exp(1j * (np.angle(b) + 2 * np.pi * f * tau - phase0))))
        use = (np.abs(b) > 0.02 * np.abs(b).max()) & (off < np.radians(45))
    return tau, use


def mirvale_list(folder, *ops):
    done = subprocess.run([CLI, "process", str(folder), "--print-list", *[a for op in ops for a in ("--op", op)]],
                          capture_output=True, text=True,
                          env={**os.environ, "XDG_CONFIG_HOME": os.environ.get("XDG_CONFIG_HOME", "/nonexistent")})
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@pytest.mark.parametrize("name", ["naphthoic-acid-1h", "coffee-2d"])
def test_the_recorded_group_delay_leaves_little_first_order_phase(name):
    folder = REAL / name
    listed = mirvale_list(folder, "groupdelay", "fft", "autophase")
    delay = float(re.search(r"removed: ([-0-9.]+) point", listed[0]).group(1))
    found = float(re.search(r"1st order ([-0-9.]+) degree", listed[2]).group(1))
    z = raw_fid(folder)
    # Fitted from well after the filter's start so that its rise plays no part.
    f, b, left = fit_lines(z, delay, int(2 * delay), 17)
    assert left < 0.03
    tau, use = timing_left_over(f, b)
    assert use.sum() >= 5
    reference = 360 * tau
    assert abs(360 * (delay + tau)) > 100 * max(abs(reference), 10)
    if name == "naphthoic-acid-1h":
        # The spectrum needs less than 10 degrees across it once the
        # recorded delay is out (the delay alone makes 19000). The lines span
        # a fifth of the width only: 20 degrees across the width is 4 from
        # the first line to the last. (The coffee set's lines, fewer and
        # some of them not Lorentzian, leave the first order over the whole
        # width open by some tens of degrees.)
        assert abs(reference) < 10
        assert abs(found - reference) < 20, (found, reference)
    # Turned by the angles autophase found (about point 0), the lines the
    # reference finds in phase with each other are absorptive: half of
    # their weight within 6 degrees.
    phase0 = float(re.search(r"0th order ([-0-9.]+) degree", listed[2]).group(1))
    n = len(z)
    point = n / 2 - f * n
    turned = np.degrees(np.abs(np.angle(b * np.exp(1j * np.radians(phase0 - found * point / n)))))[use]
    weight = np.abs(b[use])
    order = np.argsort(turned)
    median = turned[order][np.searchsorted(np.cumsum(weight[order]), weight.sum() / 2)]
    assert median < 6, (median, found, phase0)


def test_the_varian_sets_phase_is_the_one_its_operator_saved():
    """procpar keeps the phase the spectrum was shown with: rp at the right
    (low-frequency) edge and lp more towards the left edge. The automatic
    phase, p0 at point 0 and p0 - p1 at the last point, finds the same."""
    folder = SOURCE / "tests" / "testdata" / "real" / "vnmr" / "proton"
    text = (folder / "procpar").read_text()
    saved = {key: float(re.search(rf"^{key} .*\n\S+ (\S+)", text, re.M).group(1)) for key in ("rp", "lp")}
    listed = mirvale_list(folder, "fft", "autophase")
    phase0 = float(re.search(r"0th order ([-0-9.]+) degree", listed[1]).group(1))
    phase1 = float(re.search(r"1st order ([-0-9.]+) degree", listed[1]).group(1))

    def turn(a):
        return (a + 180) % 360 - 180

    assert abs(turn(phase0 - phase1 - saved["rp"])) < 3, (phase0, phase1, saved)
    assert abs(phase1 - saved["lp"]) < 5, (phase1, saved)
