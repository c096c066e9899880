#!/usr/bin/env bash
# Builds the native reader's fuzzer with clang into build-fuzz/ and runs it for FUZZ_SECONDS
# seconds (60), starting from seeds that the real writer produces. Exits non-zero on a finding;
# the input that caused it is left in build-fuzz/ as crash-* (or leak-*, timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

CC=clang-14 CXX=clang++-14 cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz
rm -rf build-fuzz/seeds
mkdir -p build-fuzz/seeds build-fuzz/corpus
build-fuzz/native_seeds build-fuzz/seeds
build-fuzz/native_reader_fuzz -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=30 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus build-fuzz/seeds
