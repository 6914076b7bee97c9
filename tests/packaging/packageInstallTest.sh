#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch
# root and uses the programs from there as an installed copy: version, man
# page, desktop entry, and one run of an example on the virtual spectrometer
# with nmr.ini in the user's configuration folder.
#   packageInstallTest.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/mirvalenmr_*.deb)
info=$(dpkg-deb --info "$deb")
[[ "$info" == *"Depends:"*libqt6* ]] || fail "package does not depend on Qt"
contents=$(dpkg-deb --contents "$deb")
[[ "$contents" == *"./usr/bin/mirvaleNMR"* ]] || fail "package lacks the desktop program"
dpkg -x "$deb" "$scratch/root"
usr="$scratch/root/usr"

version=$("$usr/bin/mirvale" --version)
[[ "$version" == "mirvale "[0-9]* ]] || fail "mirvale --version printed '$version'"
[[ -f "$usr/share/man/man1/mirvale.1" || -f "$usr/share/man/man1/mirvale.1.gz" ]] || fail "no man page"
[[ -f "$usr/share/applications/mirvaleNMR.desktop" ]] || fail "no desktop entry"
[[ -f "$usr/share/icons/hicolor/scalable/apps/mirvaleNMR.svg" ]] || fail "no icon"
examples="$usr/share/mirvaleNMR/examples"
[[ -f "$examples/nutation.ppg" && -f "$examples/gates.ini" ]] || fail "examples not installed"

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
"$usr/bin/mirvale" run "$examples/nutation.ppg" --device sim --sim-config "$examples/nutation.ini" \
  --linear P1=1,1,3 --data "$scratch/data/nutation" --speed 1000 >"$scratch/run.log" 2>&1 \
  || { cat "$scratch/run.log"; fail "mirvale run of the installed example"; }
ls "$scratch"/data/nutation/*.sm2d >/dev/null 2>&1 || fail "the run saved no data"
[[ ! -e "$usr/bin/nmr.ini" ]] || fail "nmr.ini written beside the installed program"
echo "package install test passed ($version)"
