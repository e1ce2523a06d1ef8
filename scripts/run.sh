#!/usr/bin/env bash
# Builds the program and starts it on banco.db in the current directory,
# creating a sample library first when there is none.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target korvana korvana-db
if [ ! -e banco.db ]; then
  "$here/build/korvana-db" sample banco.db
fi
exec "$here/build/korvana" "$@"
