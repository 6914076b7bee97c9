#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice:
# a normal build, then one with AddressSanitizer + UndefinedBehaviorSanitizer
# (any sanitizer report fails the run); then the acquisition tests (link and
# controller, label "acquisition") once more under ThreadSanitizer; last,
# every fuzz target for a short time on its seeds (any finding fails).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

echo "== normal build =="
"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
"$root/scripts/build.sh" --sanitize
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)"

echo "== ThreadSanitizer build of the acquisition tests =="
"$root/scripts/build.sh" --tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build-tsan" -L acquisition --output-on-failure -j "$(nproc)"
echo "== fuzz targets, ${MIRVALE_FUZZ_SECONDS:-20} s each on their seeds =="
"$root/scripts/fuzz.sh" --seeds-only all "${MIRVALE_FUZZ_SECONDS:-20}"
echo "All tests passed."
