#!/usr/bin/env bash
# Builds the engine's C/C++ dependencies for WebAssembly from Debian's source packages and prints
# the prefix (include/, lib/) to pass as PELLIX_WASM_PREFIX. Each library is built once per
# machine into a cache outside the source tree (PELLIX_WASM_CACHE, default ~/.cache/pellix-wasm),
# keyed by its package version, the emscripten version and its build recipe; the prefix is keyed
# by all of them. Only the prefix goes to stdout; progress goes to stderr.
#
# To add a library: write build_NAME (it runs in a copy of the unpacked source and gets the
# destination prefix in $1, a prefix holding the libraries listed before it in $2 and the log
# file for `run` in $3) and append "NAME SOURCE-PACKAGE" to LIBRARIES. Libraries are built in
# list order, so a library may use any library listed before it.
set -euo pipefail

LIBRARIES=(
  "nlohmann_json nlohmann-json3"
  "zlib zlib"
  "lcms2 lcms2"
)
# Release flags for every library; no -pthread, so the engine never needs shared memory.
WASM_CFLAGS="-O2"

here=$(cd "$(dirname "$0")" && pwd)
cache="${PELLIX_WASM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellix-wasm}"
# Emscripten's helper scripts need Debian's node modules.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

say() { echo "wasm-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

# run LOG STEP COMMAND...: runs a build step with its output in LOG; on failure shows the log's end.
run() {
  local log=$1 step=$2; shift 2
  echo "== $step: $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "$(basename "$log" .log): $step failed (full log: $log)"
  fi
}

ensure_deb_src() {
  local list=/etc/apt/sources.list.d/pellix-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list 2>/dev/null; then
    say "adding deb-src entries ($list)"
    local SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    # The same archives and suites as the binary entries, for source packages.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' \
      | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq >&2
  fi
}

# The source package's versions, newest first.
source_versions() {
  local sorted=() v i
  for v in $(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u); do
    i=${#sorted[@]}
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${sorted[i-1]}"; do
      sorted[i]=${sorted[i-1]}; i=$((i - 1))
    done
    sorted[i]=$v
  done
  printf '%s\n' "${sorted[@]}"
}

# Debian's file names drop the epoch; so do the cache's.
plain_version() { echo "${1#*:}"; }

# fetch PKG VERSION: unpacks the source package into $cache/src once. An archive can list a
# version whose files are gone (404); that version is remembered as unavailable so that later
# runs pick the next one without asking the network (delete the .unavailable file to retry).
fetch() {
  local pkg=$1 ver=$2 dir work out
  dir="$cache/src/$pkg-$(plain_version "$ver")"
  [ -d "$dir" ] && return 0
  say "fetching source package $pkg $ver"
  mkdir -p "$cache/src"
  work=$(mktemp -d "$cache/src/.fetch.XXXXXX")
  if ! out=$(cd "$work" && apt-get source --download-only "$pkg=$ver" 2>&1); then
    rm -rf "$work"
    if grep -q '404' <<<"$out"; then
      echo "$out" >"$dir.unavailable"
      say "$pkg $ver is listed but missing from the archive; trying an older version"
      return 1
    fi
    echo "$out" >&2
    die "could not download source package $pkg $ver"
  fi
  (cd "$work" && dpkg-source --no-check -x ./*.dsc src >/dev/null 2>&1) || { rm -rf "$work"; die "could not unpack $pkg $ver"; }
  mv "$work/src" "$dir" || die "could not move the unpacked $pkg into $dir"
  rm -rf "$work"
}

# resolve PKG: prints the newest version of PKG whose source is (or can be) in the cache.
resolve() {
  local pkg=$1 ver found=""
  for ver in $(source_versions "$pkg"); do
    [ -e "$cache/src/$pkg-$(plain_version "$ver").unavailable" ] && continue
    if fetch "$pkg" "$ver"; then found=$ver; break; fi
  done
  [ -n "$found" ] || die "no usable source package $pkg (is a deb-src entry configured?)"
  echo "$found"
}

# Autotools scripts older than emscripten's triplet need a newer config.sub.
newer_config_sub() {
  local f
  for f in /usr/share/misc/config.sub /usr/share/automake-*/config.sub; do
    [ -f "$f" ] && { echo "$f"; return; }
  done
  "$here/ensure-packages.sh" autotools-dev >&2
  [ -f /usr/share/misc/config.sub ] || die "no config.sub after installing autotools-dev"
  echo /usr/share/misc/config.sub
}

build_nlohmann_json() {
  # Header-only: the amalgamated headers are what a build installs.
  mkdir -p "$1/include"
  cp -a single_include/nlohmann "$1/include/"
}

build_zlib() {
  local log=$3
  # zlib's own configure (its CMakeLists needs a file the Debian tarball removed).
  run "$log" configure env CFLAGS="$WASM_CFLAGS" emconfigure ./configure --static --prefix="$1"
  run "$log" build emmake make -j"$(nproc)" libz.a
  run "$log" install emmake make install
}

build_lcms2() {
  local log=$3 sub
  sub=$(newer_config_sub)
  cp "$sub" config.sub
  run "$log" configure emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$1" \
    --disable-shared --enable-static --without-threads --without-jpeg --without-tiff --without-zlib \
    CFLAGS="$WASM_CFLAGS"
  # Only the library and its headers: the utilities would need libjpeg and libtiff.
  run "$log" build emmake make -j"$(nproc)" -C src
  run "$log" install emmake make -C src install
  run "$log" install-headers emmake make -C include install
  run "$log" install-pkgconfig emmake make install-pkgconfigDATA
}

# assemble DEST FINAL STAGE...: merges library stages into DEST, with pkg-config files naming
# FINAL (the directory DEST will be moved to).
assemble() {
  local dest=$1 final=$2 stage; shift 2
  mkdir -p "$dest/include" "$dest/lib"
  for stage in "$@"; do cp -a "$stage/." "$dest/"; done
  rm -rf "$dest/share" "$dest/bin"
  rm -f "$dest"/lib/*.la
  if compgen -G "$dest/lib/pkgconfig/*.pc" >/dev/null; then
    sed -i "s|^prefix=.*|prefix=$final|" "$dest"/lib/pkgconfig/*.pc
  fi
}

# build_stage NAME PKG VERSION STAGE DEPS...: builds one library into its cache directory STAGE.
build_stage() {
  local name=$1 pkg=$2 ver=$3 stage=$4; shift 4
  local work="$cache/work/$(basename "$stage")" log="$cache/logs/$(basename "$stage").log" start=$SECONDS
  say "building $name ($pkg $ver) — log: $log"
  rm -rf "$work" "$stage.partial"
  mkdir -p "$cache/work" "$cache/logs" "$stage.partial"
  : >"$log"
  # A copy keeps the unpacked source pristine; cp -a keeps timestamps so make never reruns automake.
  cp -a "$cache/src/$pkg-$(plain_version "$ver")" "$work"
  assemble "$work/.deps" "$work/.deps" "$@"
  (cd "$work" && EM_PKG_CONFIG_PATH="$work/.deps/lib/pkgconfig" "build_$name" "$stage.partial" "$work/.deps" "$log")
  rm -rf "$stage.partial/share" "$stage.partial/bin"
  mv "$stage.partial" "$stage"
  rm -rf "$work"
  say "built $name in $((SECONDS - start)) s"
}

command -v emcc >/dev/null || die "emcc not found (install Debian's emscripten package)"
mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  say "waiting for another wasm-deps run to finish"
  flock 9
fi

ensure_deb_src
emcc_version=$(emcc -dumpversion)
stages=()
manifest="emscripten $emcc_version
cflags $WASM_CFLAGS"
for entry in "${LIBRARIES[@]}"; do
  read -r name pkg <<<"$entry"
  ver=$(resolve "$pkg")
  # The recipe, the compiler and the libraries built before it decide what a stage contains.
  key=$( { echo "$emcc_version $WASM_CFLAGS $pkg $ver"; declare -f "build_$name"; printf '%s\n' "${stages[@]##*/}"; } \
        | sha256sum | cut -c1-10)
  stage="$cache/lib/$pkg-$(plain_version "$ver")-$key"
  [ -d "$stage" ] || build_stage "$name" "$pkg" "$ver" "$stage" "${stages[@]}"
  stages+=("$stage")
  manifest+="
$pkg $ver $(basename "$stage")"
done

prefix="$cache/prefix-$(sha256sum <<<"$manifest" | cut -c1-12)"
if [ ! -d "$prefix" ]; then
  rm -rf "$prefix.partial"
  assemble "$prefix.partial" "$prefix" "${stages[@]}"
  echo "$manifest" >"$prefix.partial/manifest.txt"
  mv "$prefix.partial" "$prefix"
  say "prefix ready: $prefix"
fi
echo "$prefix"
