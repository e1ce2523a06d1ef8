#!/usr/bin/env bash
# Times korvana-db's conversion, exports, import, backup, find and list on a
# generated library (100,000 records unless KORVANA_BENCH_RECORDS says
# otherwise) in a Release build, with the peak memory of each and SQLite's own
# figures beside them.
#   scripts/bench_interchange.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-bench"
data="$build/bench-data"
records="${KORVANA_BENCH_RECORDS:-100000}"
runs="${KORVANA_BENCH_REPETITIONS:-5}"

"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANA_BUILD_BENCH=ON -DKORVANA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target korvana_generate korvana_interchange_bench >&2
mkdir -p "$data"
[ -e "$data/library-$records.db" ] || "$build/bench/generate" "$records" "$data/library-$records.db" >&2
"$build/bench/interchange_bench" --library "$data/library-$records.db" --work "$data/interchange-$records" --runs "$runs"
