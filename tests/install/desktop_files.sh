#!/bin/sh
# Installs into a staging folder (DESTDIR) and checks that every file lands
# where the freedesktop conventions put it, and that the validators (when
# installed) accept the desktop entry and the AppStream metadata.
# Usage: desktop_files.sh CMAKE BUILD_DIR PREFIX BINDIR DATADIR MANDIR APP_ID
set -eu
cmake=$1 build=$2 prefix=$3 bindir=$4 datadir=$5 mandir=$6 id=$7
work=$(mktemp -d /tmp/korvana-files-XXXXXX)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work" "$cmake" --install "$build" >/dev/null
root="$work$prefix"
fail=0
check() { [ -e "$root/$1" ] || { echo "missing: $prefix/$1"; fail=1; }; }
for f in "$bindir/korvana" "$bindir/korvana-db" "$bindir/korvana-start" \
         "$datadir/applications/$id.desktop" "$datadir/metainfo/$id.metainfo.xml" \
         "$datadir/icons/hicolor/scalable/apps/$id.svg" "$datadir/doc/korvana/copyright" \
         "$datadir/bash-completion/completions/korvana-db"; do
  check "$f"
done
# Compressed as Debian's policy asks, and readable by man.
for f in "$mandir/man1/korvana.1.gz" "$mandir/man1/korvana-start.1.gz" "$mandir/man1/korvana-db.1.gz" \
         "$mandir/pt_BR/man1/korvana.1.gz" "$mandir/pt_BR/man1/korvana-start.1.gz" \
         "$mandir/pt_BR/man1/korvana-db.1.gz" "$datadir/doc/korvana/changelog.Debian.gz"; do
  check "$f"
  if [ -e "$root/$f" ]; then gzip -t "$root/$f" || fail=1; fi
done
if command -v man >/dev/null; then
  for page in man1/korvana man1/korvana-start man1/korvana-db \
              pt_BR/man1/korvana pt_BR/man1/korvana-start pt_BR/man1/korvana-db; do
    # groff's complaints about a page go to standard error.
    errors=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
             "$root/$mandir/$page.1.gz" 2>&1 >/dev/null) || fail=1
    [ -z "$errors" ] || { echo "$page.1: $errors"; fail=1; }
  done
fi
for size in 16 22 24 32 48 64 128 256; do
  check "$datadir/icons/hicolor/${size}x${size}/apps/$id.png"
done
desktop="$root/$datadir/applications/$id.desktop"
# The entry starts the launcher that is installed, under the icon that is installed.
grep -qx "Exec=korvana-start" "$desktop" || { echo "unexpected Exec line"; fail=1; }
grep -qx "Icon=$id" "$desktop" || { echo "unexpected Icon line"; fail=1; }
[ -x "$root/$bindir/korvana-start" ] || { echo "korvana-start is not executable"; fail=1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail=1
else
  echo "desktop-file-validate not installed: entry not validated"
fi
# The software centre shows a screenshot and the Portuguese summary and description.
metainfo="$root/$datadir/metainfo/$id.metainfo.xml"
grep -q '<screenshot type="default">' "$metainfo" || { echo "metainfo: no screenshot"; fail=1; }
grep -q '<summary xml:lang="pt-BR">' "$metainfo" || { echo "metainfo: no Portuguese summary"; fail=1; }
[ "$(grep -c '<p xml:lang="pt-BR">' "$metainfo")" -eq "$(grep -c '<p>' "$metainfo")" ] ||
  { echo "metainfo: the description is not all in Portuguese too"; fail=1; }
# The compiler's note is dropped from the installed programs.
for p in korvana korvana-db; do
  if command -v readelf >/dev/null && readelf -S "$root/$bindir/$p" | grep -q '\.comment'; then
    echo "$p keeps its .comment section"; fail=1
  fi
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/$datadir/metainfo/$id.metainfo.xml" || fail=1
else
  echo "appstreamcli not installed: metadata not validated"
fi
exit $fail
