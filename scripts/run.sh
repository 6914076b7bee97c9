#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program on the
# virtual spectrometer with a demonstration loaded: the phase-cycled
# one-pulse program examples/onepulse.ppg in the editor, compiled and
# transferred, so that Run shows the FID coming in at once.
#
# Without a display it says so and runs the nutation example headless
# instead: a one-pulse experiment whose pulse length is stepped from 1 to
# 20 us. That writes the data pair and two pictures into build/nutation:
# the spectrum at 5 us (a 90-degree pulse) and the nutation curve, the
# signal at the start of each FID against the pulse length, which follows
# the sine of the turn angle.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# Qt wants a private runtime folder.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "== mirvaleNMR: the virtual spectrometer with examples/onepulse.ppg compiled and transferred =="
  echo "Press Run on the NMR page; the FID grows scan by scan (4 times faster than real time)."
  exec "$root/build/app/mirvaleNMR" --demo --speed 4
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): the desktop program cannot start here."
echo "Running the nutation example without a window instead."
echo

mirvale="$root/build/cli/mirvale"
out="$root/build/nutation"
rm -rf "$out"
mkdir -p "$out"

echo "== mirvale run examples/nutation.ppg (virtual spectrometer) =="
"$mirvale" run "$root/examples/nutation.ppg" --device sim --sim-config "$root/examples/nutation.ini" \
  --linear P1=1,1,20 --data "$out/nutation" --speed 100

echo "== pictures =="
# Processed in memory: no intermediate files.
"$mirvale" plot "$out/nutation/nutation.sm2d" --op fft --fid 4 --png "$out/spectrum_5us.png"
"$mirvale" plot "$out/nutation/nutation.sm2d" --op transpose --fid 0 --parts real --png "$out/nutation.png"
echo
echo "Nutation curve (real part at the start of each FID, pulse length 1 ... 20 us): $out/nutation.png"
echo "Spectrum after the 5 us (90-degree) pulse: $out/spectrum_5us.png"
