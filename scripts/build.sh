# Shared by the scripts (source it): the packages each kind of build needs and the one
# configure-and-build step, so the configure lines and package lists live in one place.

HR7413_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the simulator needs, and what the tests and benchmarks add.
HR7413_RUN_PACKAGES=(g++ cmake make pkg-config libpng-dev libgif-dev libsdl2-dev)
HR7413_TEST_PACKAGES=("${HR7413_RUN_PACKAGES[@]}" libgtest-dev libbenchmark-dev libx11-dev xvfb
  xdotool xauth x11-utils)
# The .deb: its build, and its test (lintian among the tools). The package links the system's
# libraries, as a Debian package should, and is laid out for /usr.
HR7413_PACKAGE_PACKAGES=("${HR7413_RUN_PACKAGES[@]}" dpkg-dev file)
HR7413_PACKAGE_TEST_PACKAGES=("${HR7413_PACKAGE_PACKAGES[@]}" man-db desktop-file-utils lintian)
HR7413_PACKAGE_OPTIONS=(-DHR7413_TESTS=OFF -DHR7413_BENCH=OFF -DHR7413_STATIC_SIM=OFF
  -DCMAKE_INSTALL_PREFIX=/usr)
# The readers' fuzz targets: clang with libFuzzer's runtime.
HR7413_FUZZ_PACKAGES=("${HR7413_RUN_PACKAGES[@]}" clang libclang-rt-14-dev)
# The web page's build (emscripten, whose optimizer needs Debian's node modules) and its tests
# in a headless browser.
HR7413_WEB_PACKAGES=(emscripten node-acorn cmake make dpkg-dev debian-archive-keyring)
HR7413_WEB_TEST_PACKAGES=(chromium chromium-driver python3-selenium python3-png)
# The Windows build (cross-compiled, with GoogleTest and libpng from their sources), and
# Wine to run it; giflib comes from its Debian source too. NSIS makes the installer.
HR7413_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake make dpkg-dev
  libgtest-dev libpng-dev nsis)
HR7413_WINE_PACKAGES=(wine64 xvfb xdotool xauth)

# hr7413_build DIR BUILD_TYPE [TARGET...] [-- CMAKE_OPTION...]
# Configures DIR (relative to the repository root unless absolute) quietly and builds the
# targets (all when none), with HR7413_JOBS jobs (as many as there are processors unset).
hr7413_build() {
  local dir=$1 type=$2
  shift 2
  local targets=() options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  options=("$@")
  case "$dir" in /*) ;; *) dir=$HR7413_ROOT/$dir ;; esac
  cmake -S "$HR7413_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "${options[@]}" >/dev/null
  cmake --build "$dir" "${targets[@]}" -j"${HR7413_JOBS:-$(nproc)}" >/dev/null
}
