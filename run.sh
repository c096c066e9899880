#!/usr/bin/env bash
# Builds the editor (the native figuresmith program and the WebAssembly page) and serves the page
# on this machine: open the address it prints ("Pellix Vector is served at http://127.0.0.1:8421/").
# Arguments go to `figuresmith serve`: --port N (0: any free port), --host ADDR, --root DIR.
# The automation connection is the same program: build/bin/figuresmith exec (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${NATIVE_PACKAGES[@]}" "${WASM_PACKAGES[@]}" >&2
# Caches live in the home folder, which a bare CI environment may not name.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export NODE_PATH=/usr/share/nodejs
# Build output goes to stderr: standard output is the server's, whose first line is the address.
echo "Building the editor (the first build takes a while)…" >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja --quiet -C build figuresmith >&2
prefix=$(scripts/wasm-deps.sh)
emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLIX_WASM_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node >/dev/null
ninja --quiet -C build-wasm figuresmith_page >&2
exec build/bin/figuresmith serve "$@"
