#!/usr/bin/env bash
# Writes the help2man include file of mirvale's manual page: a COMMANDS
# section with one subsection per command, each the command's own --help,
# so that the page tells every option with its meaning and default.
#   manCommands.sh MIRVALE OUT
set -euo pipefail
mirvale="$1"
out="$2"

# The help as roff text kept line by line: backslashes and hyphens escaped
# (a plain "-" becomes a typographic hyphen, which breaks copying options),
# and a line that begins with "." or "'" protected from being a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"; }

commands=$("$mirvale" --help | sed -n '/^Commands:$/,/^$/p' | awk 'NF > 1 { print $1 }')
[[ -n "$commands" ]] || { echo "manCommands.sh: no commands in \"$mirvale --help\"" >&2; exit 1; }
{
  echo "[COMMANDS]"
  echo "Each command takes its own options; \\fBmirvale\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints the same text."
  for c in $commands; do
    echo ".SS \"mirvale $c\""
    echo ".nf"
    "$mirvale" "$c" --help | roff
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo ".BR mirvaleNMR (1)"
} >"$out.tmp"
mv "$out.tmp" "$out"
