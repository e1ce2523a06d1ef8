#!/usr/bin/env bash
# Builds the Debian package korvana_<version>-<revision>_<arch>.deb in the
# current directory: a Release build installed under /usr, packed by CPack,
# with its library dependencies worked out by dpkg-shlibdeps, then checked by
# lintian (any error or warning fails). Installs only the packages that needs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh" package
cmake -S "$here" -B "$here/build-package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DKORVANA_BUILD_BENCH=OFF -DKORVANA_BUILD_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$here/build-package" --target korvana korvana-db korvana-escolher korvana_docs
rm -f "$here"/build-package/cpack/korvana_*.deb
cpack --config "$here/build-package/CPackConfig.cmake" -B "$here/build-package/cpack"
deb=$(cd "$here/build-package/cpack" && ls korvana_*.deb)
cp "$here/build-package/cpack/$deb" .
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
# Its note about running as root is not about the package.
grep -v '^running with root privileges' <<<"$report" || true
if ((status != 0)); then
  echo "lintian: $deb has errors or warnings" >&2
  exit 1
fi
echo "$deb"
