#!/usr/bin/env bash
# Builds everything (natively and for WebAssembly) and runs every test. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${NATIVE_PACKAGES[@]}" "${WASM_PACKAGES[@]}"
# Caches live in the home folder, which a bare CI environment may not name.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)

echo "== native build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$jobs"
echo "== native tests"
ctest --test-dir build --output-on-failure -j"$jobs"
echo "== fuzzing the native reader"; scripts/fuzz.sh

echo "== WebAssembly build"
export NODE_PATH=/usr/share/nodejs
prefix=$(scripts/wasm-deps.sh)
emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLIX_WASM_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >/dev/null
ninja -C build-wasm -j"$jobs"
echo "== WebAssembly tests (node)"
ctest --test-dir build-wasm --output-on-failure

echo "== browser tests"
# The page in Debian's Chromium, driven by playwright-core (npm, pinned by tests/e2e/package-lock.json).
scripts/ensure-packages.sh "${E2E_PACKAGES[@]}"
(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node --test tests/e2e/
