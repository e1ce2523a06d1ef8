#!/usr/bin/env bash
# Builds the Debian package korvana_<version>_<arch>.deb in the current
# directory: a Release build installed under /usr, packed by CPack, with its
# library dependencies worked out by dpkg-shlibdeps.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build-package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DKORVANA_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$here/build-package" --target korvana korvana-db korvana_manpage
cpack --config "$here/build-package/CPackConfig.cmake" -B "$here/build-package/cpack"
cp "$here"/build-package/cpack/korvana_*.deb .
ls korvana_*.deb
