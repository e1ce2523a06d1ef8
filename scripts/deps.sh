#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those present.
#   scripts/deps.sh            everything: the build, the tests, the benchmarks, the window
#   scripts/deps.sh package    only what building and checking the Debian package needs
set -euo pipefail
build=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev pxlib-dev nlohmann-json3-dev libicu-dev
       libtomlplusplus-dev libxml2-dev libyaml-cpp-dev libsource-highlight-dev)
# dpkg-shlibdeps and file work out the package's dependencies; lintian checks it.
package=(dpkg-dev file lintian)
tests=(sqlite3 libgtest-dev libbenchmark-dev fonts-liberation fonts-dejavu-core xvfb xauth
       qt6-translations-l10n desktop-file-utils appstream
       exfat-fuse exfatprogs fuse3 clang-format)
case "${1:-all}" in
  all) packages=("${build[@]}" "${package[@]}" "${tests[@]}") ;;
  package) packages=("${build[@]}" "${package[@]}") ;;
  *) echo "usage: $0 [package]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
