# Shared by the scripts: the package list, the ccache environment and the
# configure-and-build step.

# Each package and why it is here is listed in README.md.
TOVEK_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev liblz4-dev
  python3 python3-dissononce wabt
  rapidjson-dev
  libsdl2-dev libcurl4-openssl-dev xvfb openssl x11-apps xdotool
  libepoxy-dev libegl1 libgl1 libegl-mesa0 libglx-mesa0 libgl1-mesa-dri
  glslang-tools libglm-dev libicu-dev
  unifont fonts-unifont libfreetype-dev libpng-dev
)

tovek_install_packages() {
  local missing=()
  local p
  for p in "${TOVEK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# CI builds a fresh clone in another folder: relative paths in the cache key
# let it reuse what the session compiled.
# Sourced by hand (`source scripts/lib.sh`) ROOT is not set yet: take it from
# this file's place, or ccache gets no base directory and a second checkout
# reuses nothing.
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-6G}"

# Every configuration keeps line tables only (`-g1`): stack traces, sanitizer
# reports and profiles stay readable, while the trees stay a third of their
# size with full debug information (the main tree alone outgrew a small CI
# disk). For a debugger session configure a tree of your own with `-g`.
TOVEK_LINES_ONLY="-O2 -g1 -DNDEBUG"
# The scripts keep the default tree warning-free: warnings are errors there
# (a plain configure leaves them warnings).
TOVEK_MAIN_CONFIG=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVEK_WERROR=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$TOVEK_LINES_ONLY"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$TOVEK_LINES_ONLY")

tovek_jobs() { nproc 2>/dev/null || echo 2; }

# tovek_build DIR [cmake args...]; TOVEK_TARGET names the targets to build
# instead of all (separated by spaces).
tovek_build() {
  local dir="$1"; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  fi
  local targets=()
  read -r -a targets <<<"${TOVEK_TARGET:-}"
  cmake --build "$dir" -j "$(tovek_jobs)" ${targets[0]:+--target "${targets[@]}"}
}

# tovek_prune DIR: drops the object files and archives of a finished build,
# keeping its executables, when TOVEK_PRUNE=1 (CI, where the tree is never
# built again and the three trees must fit the disk together).
tovek_prune() {
  [[ "${TOVEK_PRUNE:-0}" == 1 ]] || return 0
  find "$1" \( -name '*.o' -o -name '*.a' \) -type f -delete
  echo "pruned $1: $(du -sh "$1" | cut -f1) left"
}

# tovek_drop_tree DIR: once a tree's tests have run, drops every large file
# in it but the logs and pictures, when TOVEK_PRUNE=1, so the next tree has
# the disk.
tovek_drop_tree() {
  [[ "${TOVEK_PRUNE:-0}" == 1 ]] || return 0
  find "$1" -type f -size +1M ! -path '*/test-logs/*' ! -path '*/test-output/*' -delete
  echo "dropped $1: $(du -sh "$1" | cut -f1) left"
}
