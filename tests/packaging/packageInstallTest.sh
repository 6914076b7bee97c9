#!/usr/bin/env bash
# The two ways of installing a finished build, used as an installed copy
# is used: the Debian package (built with CPack, unpacked into a scratch
# root) and `cmake --install --prefix`. Each installed tree must hold both
# programs with their version, help, man pages, bash completion, desktop
# entry and icon, and the examples; the installed programs find their
# examples, keep nmr.ini in the user's configuration folder, run an example
# on the virtual spectrometer and draw the window's pages.
#   packageInstallTest.sh BUILD_DIR
set -euo pipefail
# No "grep -q" at the end of a pipe: it would stop reading, and the writer's
# broken pipe would fail the pipe.
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/mirvalenmr_*.deb)
info=$(dpkg-deb --info "$deb")
[[ "$info" == *"Depends:"*libqt6widgets6* && "$info" == *libftdi1* ]] || fail "package does not depend on Qt and libftdi1"
contents=$(dpkg-deb --contents "$deb")
grep -q ' \./usr/share/doc/mirvalenmr/copyright$' <<<"$contents" || fail "package lacks its copyright file"
dpkg -x "$deb" "$scratch/root"

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# checkInstalled PREFIX NAME: the tree under PREFIX as a user meets it.
checkInstalled() {
  local prefix="$1" name="$2"
  local bin="$prefix/bin" share="$prefix/share"
  echo "== $name: $prefix"

  local version
  version=$("$bin/mirvale" --version)
  [[ "$version" == "mirvale "[0-9]* ]] || fail "$name: mirvale --version printed '$version'"
  [[ "$("$bin/mirvaleNMR" --version)" == "mirvaleNMR ${version#mirvale }" ]] || fail "$name: mirvaleNMR --version"
  local windowHelp
  windowHelp=$("$bin/mirvaleNMR" --help)
  grep -- "--tour DIR" <<<"$windowHelp" >/dev/null || fail "$name: mirvaleNMR --help"
  [[ -z $(awk 'length > 80' <<<"$windowHelp") ]] || fail "$name: mirvaleNMR --help is wider than 80 columns"

  # Every command's help, and a man page that holds each of them.
  local commands man
  commands=$("$bin/mirvale" --help | sed -n '/^Commands:$/,/^$/p' | awk 'NF > 1 { print $1 }')
  [[ $(wc -w <<<"$commands") -ge 8 ]] || fail "$name: mirvale --help lists the commands '$commands'"
  man=$(gzip -dc "$share/man/man1/mirvale.1.gz") || fail "$name: no man page of mirvale"
  gzip -t "$share/man/man1/mirvaleNMR.1.gz" || fail "$name: no man page of mirvaleNMR"
  for c in $commands; do
    "$bin/mirvale" "$c" --help | grep "^Usage: mirvale $c" >/dev/null || fail "$name: mirvale $c --help"
    grep -q "^\.SS \"mirvale $c\"$" <<<"$man" || fail "$name: the man page has no section for $c"
  done
  grep -q -- '--linear VAR=INITIAL,INCREMENT,LENGTH' <<<"$(sed 's/\\-/-/g' <<<"$man")" \
    || fail "$name: the man page lacks the options of run"
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$share/man/man1/mirvale.1.gz" 2>/dev/null | grep "^   mirvale process" >/dev/null \
      || fail "$name: man does not show the command sections"
  fi

  # The completion is what bash's loader sources for "mirvale".
  [[ $(bash -c "source '$share/bash-completion/completions/mirvale' && complete -p mirvale") == \
     "complete -F _mirvale mirvale" ]] || fail "$name: bash completion"

  # The desktop entry starts the installed program with the installed icon.
  local entry="$share/applications/mirvaleNMR.desktop"
  grep -qx "Exec=mirvaleNMR" "$entry" && grep -qx "Icon=mirvaleNMR" "$entry" || fail "$name: desktop entry"
  [[ -f "$share/icons/hicolor/scalable/apps/mirvaleNMR.svg" ]] || fail "$name: no icon"
  local examples="$share/mirvaleNMR/examples"
  [[ -f "$examples/nutation.ppg" && -f "$examples/gates.ini" ]] || fail "$name: examples not installed"

  # nmr.ini: the user's, never one beside the installed program, even
  # where bin/ is writable (as it is here).
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$XDG_CONFIG_HOME/mirvaleNMR"
  printf '[USB]\ndevice=sim\n' >"$XDG_CONFIG_HOME/mirvaleNMR/nmr.ini"
  printf '[USB]\ndevice=d2xx\n' >"$bin/nmr.ini"
  "$bin/mirvale" devices | grep "^Device: sim " >/dev/null || fail "$name: nmr.ini not read from the configuration folder"
  rm "$bin/nmr.ini" "$XDG_CONFIG_HOME/mirvaleNMR/nmr.ini"

  "$bin/mirvale" run "$examples/nutation.ppg" --device sim --sim-config "$examples/nutation.ini" \
    --linear P1=1,1,3 --data "$scratch/data/$name/nutation" --speed 1000 >"$scratch/run.log" 2>&1 \
    || { cat "$scratch/run.log"; fail "$name: mirvale run of the installed example"; }
  ls "$scratch/data/$name"/nutation/*.sm2d >/dev/null 2>&1 || fail "$name: the run saved no data"

  # Pictures come from the installed drawing library, opened on demand; the
  # program itself loads no Qt.
  [[ -z $(ldd "$bin/mirvale" | grep -i qt) ]] || fail "$name: mirvale links Qt"
  "$bin/mirvale" plot "$scratch/data/$name/nutation/nutation.sm2p" --png "$scratch/$name-plot.png" \
    || fail "$name: mirvale plot with the installed drawing library"
  [[ $(head -c 8 "$scratch/$name-plot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
    || fail "$name: mirvale plot wrote no PNG"

  # The window's demonstration comes from the installed examples.
  QT_QPA_PLATFORM=offscreen "$bin/mirvaleNMR" --tour "$scratch/tour/$name" --speed 100 >"$scratch/tour.log" 2>&1 \
    || { cat "$scratch/tour.log"; fail "$name: mirvaleNMR --tour"; }
  [[ $(ls "$scratch/tour/$name"/*.png | wc -l) -ge 10 ]] || fail "$name: the tour drew too few pages"
  [[ ! -e "$bin/nmr.ini" ]] || fail "$name: nmr.ini written beside the installed program"
  # The Python package, where this build made one, imports from the
  # installed tree and reads the installed example's run.
  if [[ -d "$build/python/mirvale" ]]; then
    PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c "
import sys, mirvale
ds = mirvale.read(sys.argv[1])
assert mirvale.version() == sys.argv[2] and ds.fids.shape == (3, 1024), ds
" "$scratch/data/$name/nutation/nutation.sm2p" "${version#mirvale }" || fail "$name: the Python package"
  fi
  echo "$name passed ($version)"
}

checkInstalled "$scratch/root/usr" package
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
checkInstalled "$scratch/prefix" prefix
