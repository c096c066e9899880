# The Debian packages of the native build and of the WebAssembly build (sourced by the scripts).
NATIVE_PACKAGES=(g++ cmake ninja-build ccache pkg-config nlohmann-json3-dev libgtest-dev googletest libbenchmark-dev
                 zlib1g-dev liblcms2-dev libcairo2-dev libpng-dev libjpeg-dev librsvg2-bin libgs-common clang libclang-rt-14-dev
                 libimgui-dev libstb-dev libcpp-httplib-dev)
WASM_PACKAGES=(emscripten nodejs dpkg-dev patch xz-utils autotools-dev cmake ninja-build)
# The browser tests: Debian's Chromium driven by playwright-core (from npm).
E2E_PACKAGES=(chromium)
