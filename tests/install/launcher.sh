#!/bin/sh
# The menu launcher's errors and the program's own arguments, from the
# source tree's launcher and the built program: Portuguese first, a window
# when no terminal shows the error, --help and --version with no display,
# and no folder left in the temporary directory when there is no display.
# Usage: launcher.sh LAUNCHER KORVANA
set -u
launcher=$1 korvana=$2
work=$(mktemp -d /tmp/korvana-launcher-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The launcher beside stand-ins of the two programs: the window's records
# how it was called.
mkdir "$work/bin" "$work/tmp"
cp "$launcher" "$work/bin/korvana-start"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/window-args"\n' "$work" > "$work/bin/korvana"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/korvana-db"
chmod +x "$work/bin/korvana-start" "$work/bin/korvana" "$work/bin/korvana-db"
touch "$work/a-file"

# Each case: environment, then what the first line of the error starts with.
check() {
  name=$1 expect=$2
  shift 2
  rm -f "$work/window-args"
  env "$@" sh "$work/bin/korvana-start" 2>"$work/err" </dev/null
  rc=$?
  [ "$rc" -eq 1 ] || bad "$name: exit status $rc, not 1"
  first=$(head -n 1 "$work/err")
  case $first in
    "korvana-start: $expect"*) ;;
    *) bad "$name: the error does not start in Portuguese: $first" ;;
  esac
}
check "no HOME" "Não foi possível achar a pasta da biblioteca" -u HOME -u KORVANA_LIBRARY -u DISPLAY -u WAYLAND_DISPLAY
[ ! -e "$work/window-args" ] || bad "no display: a window was started"
check "unusable KORVANA_LIBRARY" "Não foi possível usar a pasta indicada em KORVANA_LIBRARY" \
  -u DISPLAY -u WAYLAND_DISPLAY KORVANA_LIBRARY="$work/a-file/biblioteca"
[ "$(wc -l <"$work/err")" -ge 2 ] || bad "unusable KORVANA_LIBRARY: the system's reason does not follow"
check "unusable home" "Não foi possível usar a pasta \"$work/a-file/Korvana\"" \
  -u KORVANA_LIBRARY -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/a-file"

# From the menu: no terminal on standard error, a display: the same
# message goes into the window.
check "from the menu" "Não foi possível usar a pasta indicada em KORVANA_LIBRARY" \
  -u WAYLAND_DISPLAY KORVANA_LIBRARY="$work/a-file/biblioteca" DISPLAY=:0
if [ -e "$work/window-args" ]; then
  [ "$(head -n 1 "$work/window-args")" = "--launcher-error" ] || bad "from the menu: the window was not asked to show the error"
  sed -n '2,$p' "$work/window-args" >"$work/shown"
  sed 's/^korvana-start: //' "$work/err" | cmp -s - "$work/shown" || bad "from the menu: the window shows another text"
else
  bad "from the menu: no window shows the error"
fi

# The program: --help and --version print and exit with no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$work/tmp" "$korvana" --help) || bad "--help failed"
case $out in Uso:\ korvana*) ;; *) bad "--help: $out" ;; esac
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$work/tmp" "$korvana" --version) || bad "--version failed"
[ "$out" = "Korvana 1.0" ] || bad "--version: $out"
# No display: a Portuguese error, exit 1, nothing left in the temporary folder;
# a display that cannot be reached: nothing left either.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$work/tmp" "$korvana" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || bad "no display: exit status $rc"
grep -q "^korvana: não há tela gráfica" "$work/err" || bad "no display: $(cat "$work/err")"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:65535 TMPDIR="$work/tmp" "$korvana" >/dev/null 2>&1
[ -z "$(ls -A "$work/tmp")" ] || bad "a folder was left in the temporary folder: $(ls -A "$work/tmp")"

[ "$fail" -eq 0 ] && echo "launcher and arguments: all checks passed"
exit "$fail"
