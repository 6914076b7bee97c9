#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs one or all of
# them for a time.
#   scripts/fuzz.sh [--jobs N] [--seeds-only] [TARGET|all] [SECONDS]
# TARGET is a name of fuzz/ without "Fuzz.cpp" (ppgCompile, recipe, ...);
# SECONDS (default 60) is the time per target. --jobs N runs N fuzzing
# processes per target (libFuzzer's -jobs and -workers). The corpus grows
# in fuzz/corpus/TARGET (kept out of the repository); --seeds-only starts
# from the seeds alone and keeps nothing, as CI does. Inputs that fail land
# in build-fuzz/findings/TARGET; the run then fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
jobs=1
seedsOnly=0
args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --seeds-only) seedsOnly=1; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done
target="${args[0]:-all}"
seconds="${args[1]:-60}"

# Allocation ceilings per target (MB): what the largest input a target
# takes can justify, so a size read from a file that claims far more than
# the file holds is a finding.
declare -A mallocLimitMb=(
  [ppgCompile]=64 [gateFile]=32 [iniText]=32 [sm2Pair]=160 [bruker]=160 [vnmr]=160
  [textTable]=64 [recipe]=128 [receiveThread]=32 [simPulseProgrammer]=32 [simReceiver]=32
)
all=(ppgCompile gateFile iniText sm2Pair bruker vnmr textTable recipe receiveThread simPulseProgrammer simReceiver)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIRVALE_FUZZ=ON
fi
cmake --build "$build" -j "${MIRVALE_BUILD_JOBS:-$(nproc)}"

# The seeds of a target: its own under fuzz/seeds, earlier findings under
# tests/fuzzRegressions, and inputs made from the examples and the test data
# (a file pair is the two files with a zero byte between them).
makeSeeds() {
  local t="$1" dir="$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  for d in "$root/fuzz/seeds/$t" "$root/tests/fuzzRegressions/$t"; do
    [[ -d "$d" ]] && cp "$d"/* "$dir"/ 2>/dev/null || true
  done
  local ex="$root/examples" td="$root/tests/testdata"
  case "$t" in
    ppgCompile)
      for p in "$ex"/*.ppg; do
        { cat "$ex/gates.ini"; printf '\0'; cat "$p"; printf '\0'; cat "$ex/excitation.inc"; } > "$dir/$(basename "$p")"
      done ;;
    gateFile) cp "$ex/gates.ini" "$dir/" ;;
    iniText) cp "$ex"/*.ini "$dir/" ;;
    bruker)
      { cat "$td/real/bruker/naphthoic-acid-1h/acqus"; printf '\0'; cat "$td/real/bruker/naphthoic-acid-1h/fid"; } > "$dir/naphthoic"
      { cat "$td/real/bruker/coffee-2d/acqus"; printf '\0'; head -c 65536 "$td/real/bruker/coffee-2d/ser"; } > "$dir/coffee"
      { cat "$td/bruker/acqus"; printf '\0'; } > "$dir/processed-only" ;;
    vnmr)
      { cat "$td/real/vnmr/proton/procpar"; printf '\0'; cat "$td/real/vnmr/proton/fid"; } > "$dir/proton"
      { cat "$td/vnmr/satrec2D.procpar"; printf '\0'; head -c 4096 "$td/real/vnmr/proton/fid"; } > "$dir/satrec2D" ;;
  esac
}

failed=()
run() {
  local t="$1"
  local bin="$build/fuzz/fuzz_$t"
  [[ -x "$bin" ]] || { echo "no fuzz target \"$t\"" >&2; exit 2; }
  local seeds="$build/seeds/$t" corpus findings="$build/findings/$t" work="$build/work/$t"
  makeSeeds "$t" "$seeds"
  if [[ $seedsOnly == 1 ]]; then
    corpus="$build/corpus-once/$t"
    rm -rf "$corpus"
  else
    corpus="$root/fuzz/corpus/$t"
  fi
  mkdir -p "$corpus" "$findings" "$work"
  local opts=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb="${mallocLimitMb[$t]}"
              -artifact_prefix="$findings/" -print_final_stats=1)
  echo "== fuzz $t: ${seconds} s, $jobs job(s) =="
  local status=0
  if [[ $jobs -gt 1 ]]; then
    (cd "$work" && rm -f fuzz-*.log && "$bin" "${opts[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds") || status=$?
    for log in "$work"/fuzz-*.log; do grep -E "stat::number_of_executed_units|ERROR|invariant" "$log" || true; done
  else
    "$bin" "${opts[@]}" "$corpus" "$seeds" > "$work/fuzz.log" 2>&1 || status=$?
    grep -E "stat::number_of_executed_units|ERROR|invariant" "$work/fuzz.log" || true
  fi
  if [[ $status -ne 0 ]]; then
    echo "fuzz $t: FINDING (see $work and $findings)" >&2
    [[ $jobs -gt 1 ]] || tail -n 40 "$work/fuzz.log" >&2
    failed+=("$t")
  fi
  [[ $seedsOnly == 1 ]] && rm -rf "$corpus"
  return 0
}

if [[ "$target" == all ]]; then
  for t in "${all[@]}"; do run "$t"; done
else
  run "$target"
fi
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzz findings in: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing found nothing."
