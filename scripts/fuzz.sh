#!/usr/bin/env bash
# Builds the fuzzers with clang into build-fuzz/ and runs them: the native reader, from seeds that
# the real writer produces and from the inputs of past findings in fuzz/regressions/; then the
# automation connection (request lines through the JSON-RPC reader, the executor and every
# command), from seeds for every command of the catalogue and from fuzz/regressions-rpc/.
#
# Without FUZZ_SECONDS each run is the same every time (a fixed seed and number of runs, from a
# fresh corpus), so that a test run passes or fails on the code alone. With FUZZ_SECONDS=N each
# fuzzer explores for N seconds, keeping what it learns in build-fuzz/corpus* between runs.
#
# Exits non-zero on a finding; the input that caused it is left in build-fuzz/ as crash-* (or
# leak-*, timeout-*, oom-*). Add it to the regressions folder of its fuzzer with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Lets ccache keep objects built with a precompiled header.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

CC=clang-14 CXX=clang++-14 cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz
common=(-print_final_stats=1 -rss_limit_mb=2048 -timeout=30)

echo "== the native reader"
rm -rf build-fuzz/seeds
mkdir -p build-fuzz/seeds
build-fuzz/native_seeds build-fuzz/seeds
if [[ -n "${FUZZ_SECONDS:-}" ]]; then
  mkdir -p build-fuzz/corpus
  build-fuzz/native_reader_fuzz "${common[@]}" -artifact_prefix=build-fuzz/ -max_total_time="$FUZZ_SECONDS" \
    build-fuzz/corpus build-fuzz/seeds fuzz/regressions
else
  rm -rf build-fuzz/run
  mkdir -p build-fuzz/run
  build-fuzz/native_reader_fuzz "${common[@]}" -artifact_prefix=build-fuzz/ -seed=1 -runs="${FUZZ_RUNS:-300000}" \
    build-fuzz/run build-fuzz/seeds fuzz/regressions
fi

echo "== the automation connection"
rm -rf build-fuzz/rpc-seeds
mkdir -p build-fuzz/rpc-seeds
build-fuzz/rpc_seeds build-fuzz/rpc-seeds
# A request that runs longer than this is a hang: no single command should take seconds here.
rpc=(-print_final_stats=1 -rss_limit_mb=2048 -timeout=10 -max_len=8192 -artifact_prefix=build-fuzz/rpc-)
if [[ -n "${FUZZ_SECONDS:-}" ]]; then
  mkdir -p build-fuzz/corpus-rpc
  build-fuzz/rpc_fuzz "${rpc[@]}" -max_total_time="$FUZZ_SECONDS" \
    build-fuzz/corpus-rpc build-fuzz/rpc-seeds fuzz/regressions-rpc
else
  rm -rf build-fuzz/rpc-run
  mkdir -p build-fuzz/rpc-run
  build-fuzz/rpc_fuzz "${rpc[@]}" -seed=1 -runs="${FUZZ_RPC_RUNS:-10000}" \
    build-fuzz/rpc-run build-fuzz/rpc-seeds fuzz/regressions-rpc
fi
