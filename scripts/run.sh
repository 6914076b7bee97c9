#!/usr/bin/env bash
# Installs what is missing, builds, and compiles every example pulse program
# with the command-line tool, showing the result.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
status=0
for f in "$root"/examples/*.ppg; do
  echo "== mirvale compile examples/$(basename "$f") =="
  "$root/build/cli/mirvale" compile "$f" || status=1
  echo
done
exit $status
