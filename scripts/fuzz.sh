#!/usr/bin/env bash
# Builds the native reader's fuzzer with clang into build-fuzz/ and runs it, starting from seeds
# that the real writer produces and from the inputs of past findings in fuzz/regressions/.
#
# Without FUZZ_SECONDS the run is the same every time (a fixed seed and number of runs, from a
# fresh corpus), so that a test run passes or fails on the code alone. With FUZZ_SECONDS=N it
# explores for N seconds, keeping what it learns in build-fuzz/corpus between runs.
#
# Exits non-zero on a finding; the input that caused it is left in build-fuzz/ as crash-* (or
# leak-*, timeout-*). Add it to fuzz/regressions/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

CC=clang-14 CXX=clang++-14 cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz
rm -rf build-fuzz/seeds
mkdir -p build-fuzz/seeds
build-fuzz/native_seeds build-fuzz/seeds
common=(-print_final_stats=1 -rss_limit_mb=2048 -timeout=30 -artifact_prefix=build-fuzz/)
if [[ -n "${FUZZ_SECONDS:-}" ]]; then
  mkdir -p build-fuzz/corpus
  build-fuzz/native_reader_fuzz "${common[@]}" -max_total_time="$FUZZ_SECONDS" \
    build-fuzz/corpus build-fuzz/seeds fuzz/regressions
else
  rm -rf build-fuzz/run
  mkdir -p build-fuzz/run
  build-fuzz/native_reader_fuzz "${common[@]}" -seed=1 -runs="${FUZZ_RUNS:-300000}" \
    build-fuzz/run build-fuzz/seeds fuzz/regressions
fi
