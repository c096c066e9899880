#!/usr/bin/env bash
# Builds the engine's C/C++ dependencies for WebAssembly from Debian's source packages into a
# cache outside the source tree, keyed by package version, so each is built once per machine.
# Prints the prefix to use.
set -euo pipefail
cache="${PELLIX_WASM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-wasm}"
mkdir -p "$cache"

ensure_deb_src() {
  local list=/etc/apt/sources.list.d/pellix-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    # The same archives and suites as the binary entries, for source packages.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' \
      | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq
  fi
}

source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

# fetch PKG DIR: unpacks the source package PKG into DIR (once).
fetch() {
  local pkg=$1 dir=$2
  [ -d "$dir" ] && return
  local work; work=$(mktemp -d)
  (cd "$work" && apt-get source --download-only "$pkg" >/dev/null 2>&1 && dpkg-source --no-check -x ./*.dsc src >/dev/null)
  mv "$work/src" "$dir"
  rm -rf "$work"
}

ensure_deb_src
ver=$(source_version nlohmann-json3)
[ -n "$ver" ] || { echo "wasm-deps: no source package nlohmann-json3" >&2; exit 1; }
prefix="$cache/prefix-nlohmann-json3-$ver"
if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
  fetch nlohmann-json3 "$cache/src-nlohmann-json3-$ver"
  mkdir -p "$prefix/include"
  # Header-only: the amalgamated headers are what a build installs.
  cp -a "$cache/src-nlohmann-json3-$ver/single_include/nlohmann" "$prefix/include/"
fi
echo "$prefix"
