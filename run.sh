#!/usr/bin/env bash
# Builds the editor and starts its main job: for now the figuresmith automation connection,
# answering JSON-RPC requests on standard input (see README.md).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${NATIVE_PACKAGES[@]}"
# Caches live in the home folder, which a bare CI environment may not name.
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build figuresmith >/dev/null
exec build/bin/figuresmith exec "$@"
