#!/usr/bin/env bash
# Builds the core and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every core test under them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
start=$(date +%s)
# Warnings are errors here too: this -O2 build is the one CI compiles below -O3.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANA_SANITIZE=ON \
  -DKORVANA_BUILD_UI=OFF -DKORVANA_BUILD_BENCH=OFF -DKORVANA_WERROR=ON >/dev/null
cmake --build "$build" -j2
# Any report fails the test that caused it.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks of the libraries themselves, each named with its reason.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -j2
echo "sanitize.sh: build and tests took $(( $(date +%s) - start ))s" >&2
