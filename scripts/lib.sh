# Shared by scripts/run and scripts/test: install what a fresh Debian 12 machine lacks, then build.
# Sourced, not run.

WMMU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The configure preset (CMakePresets.json): dev (build/), or release (build-release/).
WMMU_PRESET=${WMMU_PRESET:-dev}
if [ "$WMMU_PRESET" = dev ]; then
  WMMU_BUILD=${WMMU_BUILD:-$WMMU_ROOT/build}
else
  WMMU_BUILD=${WMMU_BUILD:-$WMMU_ROOT/build-$WMMU_PRESET}
fi

WMMU_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libplist-dev
               libplist-utils libpugixml-dev python3 xvfb xauth dpkg-dev)
# What the full build needs beyond that: scdoc makes the manual pages (scripts/run builds none).
WMMU_DOC_PACKAGES=(scdoc)
# What checks the package and what it installs as Debian's own tools do (tests/install, tests/cli):
# lintian, the desktop entry's and the AppStream validators, man to render the manual pages,
# bash-completion for the completion's helpers.
WMMU_CHECK_PACKAGES=(lintian desktop-file-utils appstream man-db bash-completion)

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

# wmmu_configure [build-dir] [extra cmake args...]: the preset WMMU_PRESET into build-dir
# (WMMU_BUILD by default); WMMU_BUILD_TYPE overrides the preset's build type.
wmmu_configure() {
  local dir=${1:-$WMMU_BUILD}; shift || true
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds in other checkouts cheap.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  local type=()
  [ -n "${WMMU_BUILD_TYPE:-}" ] && type=(-DCMAKE_BUILD_TYPE="$WMMU_BUILD_TYPE")
  (cd "$WMMU_ROOT" && cmake --preset "$WMMU_PRESET" -B "$dir" "${launcher[@]}" "${type[@]}" "$@" >/dev/null)
}

# wmmu_build [build-dir] [extra cmake args...]: configures, then builds the targets named in
# the array WMMU_TARGETS, or everything when it is empty.
WMMU_TARGETS=()
wmmu_build() {
  local dir=${1:-$WMMU_BUILD}
  wmmu_configure "$@"
  local targets=()
  [ ${#WMMU_TARGETS[@]} -gt 0 ] && targets=(--target "${WMMU_TARGETS[@]}")
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}
