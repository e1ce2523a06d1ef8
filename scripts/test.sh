#!/usr/bin/env bash
# CI. Checks the sources' format, then builds everything and runs every test
# through CTest: first the core tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite in a Release build where
# any compiler warning fails the build. The Release build (-O3) is the one
# that shows warnings only the optimiser finds (GCC 12's -Wrestrict), and the
# package is built the same way; it takes the place of a RelWithDebInfo
# build, so CI builds the tree twice, not three times.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/format.sh --check
scripts/sanitize.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANA_WERROR=ON >/dev/null
cmake --build build-release
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-release --output-on-failure -j2
