#!/usr/bin/env bash
# Configures and builds the project.
#   scripts/build.sh [--sanitize] [--tsan] [--bench] [BUILD_DIR]
# Default build folder: build (build-asan with --sanitize, build-tsan with --tsan).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
dir=""
kind=""
for a in "$@"; do
  case "$a" in
    --sanitize) opts+=(-DMIRVALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug); kind="-asan" ;;
    --tsan) opts+=(-DMIRVALE_TSAN=ON -DCMAKE_BUILD_TYPE=Debug); kind="-tsan" ;;
    --bench) opts+=(-DMIRVALE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release) ;;
    *) dir="$a" ;;
  esac
done
[[ -n "$dir" ]] || dir="$root/build$kind"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$dir" "${generator[@]}" "${opts[@]}"
else
  cmake -S "$root" -B "$dir" "${opts[@]}" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
