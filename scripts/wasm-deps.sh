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
# list order, so a library may use any library listed before it. Patches in scripts/wasm-patches/NAME/
# are applied (patch -p1, in name order) before build_NAME runs, and are part of the cache key.
set -euo pipefail

LIBRARIES=(
  "nlohmann_json nlohmann-json3"
  "zlib zlib"
  "lcms2 lcms2"
  "libpng libpng1.6"
  "libjpeg libjpeg-turbo"
  "pixman pixman"
  "cairo cairo"
  "imgui imgui"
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

# fetch_upstream PKG VERSION: unpacks only the upstream tarball of a source package into
# $cache/src, for a package whose Debian part is gone from the archive.
fetch_upstream() {
  local pkg=$1 ver=$2 dir work tarball
  dir="$cache/src/$pkg-$(upstream_version "$ver")"
  [ -d "$dir" ] && return 0
  say "fetching the upstream tarball of $pkg $ver (its Debian part is missing from the archive)"
  mkdir -p "$cache/src"
  work=$(mktemp -d "$cache/src/.fetch.XXXXXX")
  if ! (cd "$work" && apt-get source --download-only --tar-only "$pkg=$ver" >/dev/null 2>&1); then
    rm -rf "$work"
    return 1
  fi
  tarball=$(find "$work" -maxdepth 1 -name '*.orig.tar.*' | head -n 1)
  [ -n "$tarball" ] || { rm -rf "$work"; return 1; }
  mkdir "$work/src"
  tar -xf "$tarball" -C "$work/src" --strip-components=1 || { rm -rf "$work"; die "could not unpack $tarball"; }
  mv "$work/src" "$dir" || die "could not move the unpacked $pkg into $dir"
  rm -rf "$work"
}

# The version without epoch and Debian revision.
upstream_version() { local v; v=$(plain_version "$1"); echo "${v%-*}"; }

# resolve PKG: prints the newest version of PKG whose source is (or can be) in the cache. When no
# version is complete in the archive, the newest upstream tarball is used as it is, and the version
# printed is the upstream one (so the cache never names Debian changes it doesn't hold).
resolve() {
  local pkg=$1 ver found=""
  for ver in $(source_versions "$pkg"); do
    [ -e "$cache/src/$pkg-$(plain_version "$ver").unavailable" ] && continue
    if fetch "$pkg" "$ver"; then found=$ver; break; fi
  done
  if [ -z "$found" ]; then
    for ver in $(source_versions "$pkg"); do
      if fetch_upstream "$pkg" "$ver"; then found=$(upstream_version "$ver"); break; fi
    done
  fi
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

build_libpng() {
  local log=$3
  # libpng's CMake build, static only: no programs or tests, and no hardware-specific code (the
  # toolchain calls itself x86, but the SSE2 filters can't compile to wasm).
  run "$log" configure emcmake cmake -S . -B _build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$WASM_CFLAGS" -DCMAKE_INSTALL_PREFIX="$1" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF \
    -DZLIB_INCLUDE_DIR="$2/include" -DZLIB_LIBRARY="$2/lib/libz.a"
  run "$log" build ninja -C _build -j"$(nproc)"
  run "$log" install ninja -C _build install
  # CMake's export files name this build's directories; nothing here uses them.
  rm -rf "$1/lib/libpng"
  relocatable_pc "$1"
}

build_libjpeg() {
  local log=$3
  # The libjpeg API alone, static: no TurboJPEG API, no Java, no SIMD (its SIMD code is assembly
  # for real CPUs). emscripten's check_type_size runs a test program under node, which fails with
  # this emscripten and node, so the two sizes it asks for are given (wasm32: both 4 bytes).
  # libjpeg-turbo turns Release's -O2 into -O3 itself.
  run "$log" configure emcmake cmake -S . -B _build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$WASM_CFLAGS" -DCMAKE_INSTALL_PREFIX="$1" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
  # Only the library: its install step would want the command-line tools built too.
  run "$log" build ninja -C _build -j"$(nproc)" jpeg-static
  mkdir -p "$1/include" "$1/lib/pkgconfig"
  cp _build/libjpeg.a "$1/lib/"
  cp jpeglib.h jerror.h jmorecfg.h _build/jconfig.h "$1/include/"
  cp _build/pkgscripts/libjpeg.pc "$1/lib/pkgconfig/"
  relocatable_pc "$1"
}

# pixman and cairo are compiled without their configure scripts: every check there costs an emcc
# run (cairo's configure alone took over 6 minutes on a 2-core machine, longer than its build), and
# their answers for emscripten never change. config.h holds what configure finds there, limited to
# the macros the library sources read; the source lists come from the packages' Makefile.sources.

build_pixman() {
  local log=$3 major minor micro
  # No SIMD or inline-asm fast paths (they are for x86, ARM, MIPS and PowerPC only), and no
  # thread-local caches: the engine never runs pixman on more than one thread.
  cat >pixman/config.h <<'EOF'
#define PACKAGE "pixman"
#define SIZEOF_LONG 4
#define HAVE_BUILTIN_CLZ 1
#define TOOLCHAIN_SUPPORTS_ATTRIBUTE_CONSTRUCTOR 1
#define PIXMAN_NO_TLS 1
EOF
  major=$(sed -n 's/^m4_define(\[pixman_major\], *\([0-9]*\))/\1/p' configure.ac)
  minor=$(sed -n 's/^m4_define(\[pixman_minor\], *\([0-9]*\))/\1/p' configure.ac)
  micro=$(sed -n 's/^m4_define(\[pixman_micro\], *\([0-9]*\))/\1/p' configure.ac)
  [ -n "$major" ] && [ -n "$minor" ] && [ -n "$micro" ] || die "pixman: no version in configure.ac"
  sed -e "s/@PIXMAN_VERSION_MAJOR@/$major/g" -e "s/@PIXMAN_VERSION_MINOR@/$minor/g" \
    -e "s/@PIXMAN_VERSION_MICRO@/$micro/g" pixman/pixman-version.h.in >pixman/pixman-version.h
  c_archive "$log" libpixman-1.a "$WASM_CFLAGS -DHAVE_CONFIG_H -fno-strict-aliasing -Ipixman" \
    $(make_list pixman/Makefile.sources libpixman_sources | tr ' ' '\n' | sed '/./s|^|pixman/|')
  mkdir -p "$1/include/pixman-1" "$1/lib/pkgconfig"
  cp libpixman-1.a "$1/lib/"
  cp pixman/pixman.h pixman/pixman-version.h "$1/include/pixman-1/"
  cat >"$1/lib/pkgconfig/pixman-1.pc" <<EOF
prefix=$1
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Pixman
Description: The pixman library (version 1)
Version: $major.$minor.$micro
Cflags: -I\${includedir}/pixman-1
Libs: -L\${libdir} -lpixman-1
EOF
}

build_cairo() {
  local log=$3 deps=$2 version
  # The image surface family with PNG functions, nothing else (no fonts beyond the built-in ones):
  # what cairo's configure gives with every other backend off and without pthreads. The patch in
  # wasm-patches/cairo/ makes its indirect calls match their pointers' types, which wasm checks.
  cat >config.h <<'EOF'
#define _GNU_SOURCE 1
#define CAIRO_NO_MUTEX 1
#define HAS_PIXMAN_GLYPHS 1
#define HAVE_STDINT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_UINT64_T 1
#define HAVE___UINT128_T 1
#define HAVE_BYTESWAP_H 1
#define HAVE_CXX11_ATOMIC_PRIMITIVES 1
#define ATOMIC_OP_NEEDS_MEMORY_BARRIER 1
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_SIZE_T 4
#define SIZEOF_VOID_P 4
#define HAVE_CLOCK_GETTIME 1
#define HAVE_NEWLOCALE 1
#define HAVE_STRTOD_L 1
#define HAVE_XLOCALE_H 1
#define HAVE_UNISTD_H 1
#define HAVE_CTIME_R 1
#define HAVE_GMTIME_R 1
#define HAVE_LOCALTIME_R 1
#define WARN_UNUSED_RESULT __attribute__((__warn_unused_result__))
EOF
  cat >src/cairo-features.h <<'EOF'
#ifndef CAIRO_FEATURES_H
#define CAIRO_FEATURES_H
#define CAIRO_HAS_IMAGE_SURFACE 1
#define CAIRO_HAS_MIME_SURFACE 1
#define CAIRO_HAS_OBSERVER_SURFACE 1
#define CAIRO_HAS_PNG_FUNCTIONS 1
#define CAIRO_HAS_RECORDING_SURFACE 1
#define CAIRO_HAS_USER_FONT 1
#endif
EOF
  # -Wno-attributes as cairo's own build has it: its warn_unused_result on void functions would
  # fill the log.
  c_archive "$log" libcairo.a "$WASM_CFLAGS -DHAVE_CONFIG_H -fno-strict-aliasing -fno-common -Wno-attributes -I. -Isrc \
-I$deps/include/pixman-1 -I$deps/include/libpng16 -I$deps/include" \
    $(make_list src/Makefile.sources cairo_sources cairo_png_sources | tr ' ' '\n' | sed '/./s|^|src/|')
  version=$(awk '/define CAIRO_VERSION_(MAJOR|MINOR|MICRO)/ {printf "%s%s", sep, $3; sep="."}' cairo-version.h)
  mkdir -p "$1/include/cairo" "$1/lib/pkgconfig"
  cp libcairo.a "$1/lib/"
  cp src/cairo.h src/cairo-deprecated.h src/cairo-features.h cairo-version.h "$1/include/cairo/"
  cat >"$1/lib/pkgconfig/cairo.pc" <<EOF
prefix=$1
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: cairo
Description: Multi-platform 2D graphics library
Version: $version
Requires.private: pixman-1 libpng
Libs: -L\${libdir} -lcairo
Cflags: -I\${includedir}/cairo
EOF
}

build_imgui() {
  local log=$3 srcs inc f
  # The toolkit with the two backends the page uses: GLFW (emscripten's JS implementation) and
  # OpenGL ES 3, i.e. WebGL2; without IMGUI_IMPL_OPENGL_ES3 the backend would pick WebGL1.
  srcs=(imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp
        backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp)
  # InputText for std::string, when the package ships it.
  if [ -f misc/cpp/imgui_stdlib.cpp ]; then srcs+=(misc/cpp/imgui_stdlib.cpp); fi
  cxx_archive "$log" libimgui.a "$WASM_CFLAGS -DIMGUI_IMPL_OPENGL_ES3 -sUSE_GLFW=3 -I." "${srcs[@]}"
  # The layout of Debian's libimgui-dev, so that the same #include lines work natively and here:
  # <imgui.h>, <imgui_stdlib.h> and <backends/imgui_impl_glfw.h> under include/imgui.
  inc="$1/include/imgui"
  mkdir -p "$inc/backends" "$1/lib/pkgconfig"
  cp libimgui.a "$1/lib/"
  cp imgui.h imconfig.h imgui_internal.h imstb_*.h "$inc/"
  if [ -f misc/cpp/imgui_stdlib.h ]; then
    mkdir -p "$inc/misc/cpp"
    cp misc/cpp/imgui_stdlib.h "$inc/"
    cp misc/cpp/imgui_stdlib.h "$inc/misc/cpp/"
  fi
  for f in imgui_impl_glfw.h imgui_impl_opengl3.h imgui_impl_opengl3_loader.h; do
    if [ -f "backends/$f" ]; then cp "backends/$f" "$inc/backends/"; fi
  done
  cat >"$1/lib/pkgconfig/imgui.pc" <<EOF
prefix=$1
libdir=\${prefix}/lib
includedir=\${prefix}/include/imgui

Name: imgui
Description: Bloat-free Immediate Mode Graphical User interface for C++
Version: $(sed -n 's/^#define IMGUI_VERSION *"\(.*\)"/\1/p' imgui.h)
Libs: -L\${libdir} -limgui
Cflags: -I\${includedir} -DIMGUI_IMPL_OPENGL_ES3
EOF
}

# make_list FILE VAR...: the words in make variables of FILE (a Makefile.sources list), on one line.
make_list() {
  local file=$1 refs="" var; shift
  for var in "$@"; do refs+=" \$($var)"; done
  printf 'include %s\n$(info %s)\nall: ;\n' "$file" "$refs" | make -s --no-print-directory -f - all
}

# c_archive LOG ARCHIVE CFLAGS SOURCE...: compiles C sources with emcc into the static library
# ARCHIVE, in parallel through a small makefile.
c_archive() {
  local log=$1 archive=$2 cflags=$3; shift 3
  [ $# -gt 0 ] || die "$archive: no sources"
  cat >.archive.mk <<'EOF'
.RECIPEPREFIX = >
OBJECTS := $(SOURCES:%.c=.objects/%.o)
$(ARCHIVE): $(OBJECTS)
> rm -f $@
> emar rcs $@ $^
.objects/%.o: %.c
> @mkdir -p $(@D)
> emcc $(CFLAGS) -c $< -o $@
EOF
  run "$log" build make -f .archive.mk -j"$(nproc)" ARCHIVE="$archive" CFLAGS="$cflags" SOURCES="$*"
}

# cxx_archive LOG ARCHIVE CXXFLAGS SOURCE...: the same for C++ sources, compiled with em++.
cxx_archive() {
  local log=$1 archive=$2 cxxflags=$3; shift 3
  [ $# -gt 0 ] || die "$archive: no sources"
  cat >.archive.mk <<'EOF'
.RECIPEPREFIX = >
OBJECTS := $(SOURCES:%.cpp=.objects/%.o)
$(ARCHIVE): $(OBJECTS)
> rm -f $@
> emar rcs $@ $^
.objects/%.o: %.cpp
> @mkdir -p $(@D)
> em++ $(CXXFLAGS) -c $< -o $@
EOF
  run "$log" build make -f .archive.mk -j"$(nproc)" ARCHIVE="$archive" CXXFLAGS="$cxxflags" SOURCES="$*"
}

# relocatable_pc DEST: makes the pkg-config files installed into DEST name their directories from
# ${prefix}, which assemble then points at the prefix.
relocatable_pc() {
  local pc
  for pc in "$1"/lib/pkgconfig/*.pc; do
    [ -f "$pc" ] && [ ! -L "$pc" ] || continue
    sed -i -e "s|$1|\${prefix}|g" -e "s|^prefix=.*|prefix=$1|" "$pc"
  done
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

# recipe NAME: the text of a library's recipe: build_NAME, the helpers above that it calls and its
# patches.
recipe() {
  local body helper
  body=$(declare -f "build_$1")
  echo "$body"
  for helper in make_list c_archive cxx_archive relocatable_pc; do
    if grep -qw "$helper" <<<"$body"; then declare -f "$helper"; fi
  done
  cat "$here/wasm-patches/$1"/*.patch 2>/dev/null || true
}

# build_stage NAME PKG VERSION STAGE DEPS...: builds one library into its cache directory STAGE.
build_stage() {
  local name=$1 pkg=$2 ver=$3 stage=$4; shift 4
  local work="$cache/work/$(basename "$stage")" log="$cache/logs/$(basename "$stage").log" start=$SECONDS patch
  say "building $name ($pkg $ver) — log: $log"
  rm -rf "$work" "$stage.partial"
  mkdir -p "$cache/work" "$cache/logs" "$stage.partial"
  : >"$log"
  # A copy keeps the unpacked source pristine; cp -a keeps timestamps so make never reruns automake.
  cp -a "$cache/src/$pkg-$(plain_version "$ver")" "$work"
  assemble "$work/.deps" "$work/.deps" "$@"
  for patch in "$here/wasm-patches/$name"/*.patch; do
    [ -f "$patch" ] || continue
    run "$log" "patch $(basename "$patch")" patch -d "$work" -p1 -i "$patch"
  done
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
  key=$( { echo "$emcc_version $WASM_CFLAGS $pkg $ver"; recipe "$name"; printf '%s\n' "${stages[@]##*/}"; } \
        | sha256sum | cut -c1-10)
  stage="$cache/lib/$pkg-$(plain_version "$ver")-$key"
  # Not `[ -d ] || build_stage`: on the right of || bash ignores set -e in the whole function, and
  # a failed step would leave a broken stage in the cache.
  if [ ! -d "$stage" ]; then build_stage "$name" "$pkg" "$ver" "$stage" "${stages[@]}"; fi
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
