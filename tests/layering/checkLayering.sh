#!/usr/bin/env bash
# Dependencies point one way: each library under src/ includes headers only
# of itself and of the libraries it links (src/*/CMakeLists.txt), and none
# includes Qt. Prints every include that breaks this and fails.
set -euo pipefail
src="$1/src"
declare -A allowed=(
  [common]=""
  [compiler]="common"
  [data]="common"
  [filter]="common"
  [link]="common"
  [gpib]="common"
  [process]="common data"
  [experiment]="common compiler data process filter link gpib"
)
status=0
for lib in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$line")
    [[ $target == "$lib" ]] && continue
    [[ -d $src/$target ]] || continue
    if [[ " ${allowed[$lib]} " != *" $target "* ]]; then
      echo "${file#$1/}: $lib may not include $target: ${line#*:}"
      status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#include[[:space:]]*"[a-z]+/' "$src/$lib" || true)
  if grep -rlE '^[[:space:]]*#include[[:space:]]*<Q' "$src/$lib" >/dev/null; then
    grep -rHE '^[[:space:]]*#include[[:space:]]*<Q' "$src/$lib" | sed "s|^$1/||; s|$| (no Qt under src/)|"
    status=1
  fi
done
exit $status
