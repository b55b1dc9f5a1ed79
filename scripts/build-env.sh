# Shared by run.sh and test.sh: install what is missing, then configure and build into build/.
# Sourced, not run.

ORDANEX_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6
  libx11-dev libxtst-dev libxext-dev
  libbenchmark-dev
  dbus-daemon dbus-bin
  xvfb xauth openbox x11-utils xdotool
  fonts-noto-cjk fonts-dejavu-core
)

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

ordanex_build() {
  # Paths relative to the folder above the clone, so that clones elsewhere share cache hits.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  if [ ! -f build/build.ninja ]; then
    # A compiler cache makes a rebuild in a fresh clone cheap on a machine that built before.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  cmake --build build --parallel "$(nproc)"
}
