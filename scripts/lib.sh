# Shared by scripts/run and scripts/test: install what a fresh Debian 12 machine lacks, then build.
# Sourced, not run.

WMMU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WMMU_BUILD=${WMMU_BUILD:-$WMMU_ROOT/build}

WMMU_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libplist-dev
               libplist-utils libpugixml-dev python3 xvfb xauth)

wmmu_install_deps() {
  local missing=()
  for p in "${WMMU_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# wmmu_build [build-dir] [extra cmake args...]
wmmu_build() {
  local dir=${1:-$WMMU_BUILD}; shift || true
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds in other checkouts cheap.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$WMMU_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${WMMU_BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
