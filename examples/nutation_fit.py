"""Runs the nutation example on the virtual spectrometer from Python and
fits the 90-degree pulse length with numpy.

    PYTHONPATH=build/python /usr/bin/python3 examples/nutation_fit.py

P1 is arrayed from 1 to 20 us; the first point of each FID follows
A sin(pi/2 * P1/P90), so the best sine through the points gives P90.
"""
import pathlib

import numpy as np

import mirvale

here = pathlib.Path(__file__).resolve().parent
ds = mirvale.run(here / "nutation.ppg", sim_config=here / "nutation.ini", array={"P1": (1, 1, 20)}, speed=0)
p1 = np.arange(1, 21, dtype=float)  # us
signal = ds.fids[:, 0].real

# For each trial P90, the best A sin(pi/2 p/P90) is a linear fit; keep the
# P90 whose fit leaves the least residual.
trials = np.linspace(2, 20, 18001)
residuals = []
for p90 in trials:
    basis = np.sin(np.pi / 2 * p1 / p90)
    amplitude = basis @ signal / (basis @ basis)
    residuals.append(np.sum((signal - amplitude * basis) ** 2))
p90 = trials[int(np.argmin(residuals))]
print(f"{len(ds)} FIDs of {ds.al} points; P90 = {p90:.3f} us")
