#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS]      default 60 per target
# The corpus grows in build-fuzz/corpus/<target>; crashes land in
# build-fuzz/findings/ and make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKORVANA_FUZZ=ON \
  -DKORVANA_BUILD_UI=OFF -DKORVANA_BUILD_BENCH=OFF >/dev/null
imports=(vscode pet markdown masscode cherrytree sqlite vault)
cmake --build "$build" -j2 --target fuzz_settings fuzz_database fuzz_paradox fuzz_json "${imports[@]/#/fuzz_import_}"

mkdir -p "$build/findings"
status=0
run() {
  local target="$1" seeds="$2"
  shift 2
  local corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  if ! (cd "$build/findings" && "../fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$@" "../corpus/$target" "../../fuzz/corpus/$seeds" 2>"$target.log"); then
    status=1
    echo "$target: found a failure; see $build/findings/$target.log and the crash-* file" >&2
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$build/findings/$target.log" || true
  grep -E '^#[0-9]+.*DONE' "$build/findings/$target.log" | tail -n 1 || true
}
run fuzz_settings settings -dict=../../fuzz/settings.dict -max_len=4096
run fuzz_database database -max_len=8192
run fuzz_paradox paradox -max_len=32768
run fuzz_json json -dict=../../fuzz/json.dict -max_len=4096
for i in "${imports[@]}"; do
  run "fuzz_import_$i" "import-$i" -max_len=16384
done
exit $status
