# Shared by run.sh and test.sh: install what is missing, then configure and build into build/.
# Sourced, not run.

ORDANEX_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  python3-ezdxf python3-matplotlib
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6
  libx11-dev libxtst-dev libxext-dev
  libbenchmark-dev
  dbus-daemon dbus-bin
  xvfb xauth openbox x11-utils xdotool
  fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra
)

# Only for test.sh: the cross build for Windows (the Qt kit is posix threads), Wine to run its
# tests, zip for the package.
ORDANEX_WINDOWS_PACKAGES=(wine wine64 g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix googletest xz-utils zip unzip)

# Only for test.sh: the house style check (.clang-format).
ORDANEX_STYLE_PACKAGES=(clang-format)

# Fails, naming the files, when a tracked source does not follow .clang-format.
ordanex_check_format() {
  ordanex_install_packages "${ORDANEX_STYLE_PACKAGES[@]}"
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "*** Format check skipped: not a git checkout."
    return 0
  fi
  git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run -Werror
}

# Only for fuzz/run.sh: clang and its libFuzzer runtime. The sanitized suite uses g++'s own.
ORDANEX_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

ordanex_install_packages() {
  local missing=()
  for p in "${ORDANEX_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures build/ when needed and builds the given targets, or everything without any.
ordanex_build() {
  # Paths relative to the folder above the clone, so that clones elsewhere share cache hits.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  if [ ! -f build/build.ninja ]; then
    # A compiler cache makes a rebuild in a fresh clone cheap on a machine that built before.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build build --parallel "$(nproc)" "${targets[@]}"
}

# The whole project with AddressSanitizer and UndefinedBehaviorSanitizer, into build-asan/.
ordanex_build_sanitized() {
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  if [ ! -f build-asan/build.ninja ]; then
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
  fi
  cmake --build build-asan --parallel "$(nproc)"
}

# How the sanitizers report: leaks included, every finding fatal; scripts/sanitizers/ holds
# the few reports of system libraries that are not ours to mend.
ordanex_sanitizer_env() {
  local supp
  supp="$(pwd)/scripts/sanitizers"
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
}

# The whole tool cross-built for Windows with mingw-w64 and the Qt kit (scripts/qt-kit.sh),
# into build-win/. With ORDANEX_WINDOWS_QT=0, only the parts without Qt.
ordanex_build_windows() {
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  local qt=()
  if [ "${ORDANEX_WINDOWS_QT:-1}" != 0 ]; then
    local kit
    kit=$(scripts/qt-kit.sh)
    qt=(-DCMAKE_TOOLCHAIN_FILE="$kit/lib/cmake/Qt6/qt.toolchain.cmake"
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-w64-x86_64.cmake"
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  fi
  # A build folder made with the other choice starts afresh.
  if [ -f build-win/CMakeCache.txt ] &&
    [ "$(grep -c '^QT_HOST_PATH:' build-win/CMakeCache.txt)" != "$([ ${#qt[@]} -gt 0 ] && echo 1 || echo 0)" ]; then
    rm -rf build-win/CMakeCache.txt build-win/CMakeFiles build-win/build.ninja
  fi
  if [ ! -f build-win/build.ninja ]; then
    cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake "${qt[@]}" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
  fi
  cmake --build build-win --parallel "$(nproc)"
}
