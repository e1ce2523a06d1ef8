#!/bin/sh
# Installs into a staging folder (DESTDIR), makes the installed executables'
# folder read-only and runs InstalledTest there as an ordinary user (root
# writes into read-only folders, so root hands the run to "nobody").
# Usage: installed.sh CMAKE BUILD_DIR FULL_BINDIR TEST_EXECUTABLE
set -eu
cmake=$1 build=$2 bindir=$3 tester=$4
work=$(mktemp -d /tmp/korvana-installed-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
DESTDIR="$work/stage" "$cmake" --install "$build" >/dev/null
cp "$tester" "$work/InstalledTest"
mkdir "$work/home" "$work/xdg" "$work/tmp"
chmod 0755 "$work"
chmod -R a+rX "$work/stage"
chmod a-w "$work/stage$bindir"
as_user=""
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$work/home" "$work/xdg" "$work/tmp"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
cd "$work/home"
# The programs it starts and kills leave their temporary folders in $work/tmp.
env -u KORVANA_LIBRARY HOME="$work/home" XDG_CONFIG_HOME="$work/xdg" TMPDIR="$work/tmp" \
  KORVANA_STAGED_BINDIR="$work/stage$bindir" QT_QPA_PLATFORM=offscreen \
  $as_user "$work/InstalledTest"
