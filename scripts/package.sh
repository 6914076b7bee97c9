#!/usr/bin/env bash
# Builds the Debian package of mirvaleNMR (mirvale and mirvaleNMR, the
# examples, the desktop entry and the man page) into build/package/.
#   scripts/package.sh [BUILD_DIR]
# Install it with:  sudo dpkg -i build/package/mirvalenmr_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir"
mkdir -p "$dir/package"
(cd "$dir" && cpack -G DEB -B "$dir/package" >/dev/null)
ls "$dir"/package/mirvalenmr_*.deb
