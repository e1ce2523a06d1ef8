#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need, skipping those present.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev sqlite3 libgtest-dev
          libbenchmark-dev fonts-liberation fonts-dejavu-core xvfb xauth qt6-translations-l10n
          desktop-file-utils appstream dpkg-dev file pxlib-dev nlohmann-json3-dev libicu-dev)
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
