# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
set -euo pipefail
K3_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
K3_BUILD=${K3_BUILD:-$K3_ROOT/build}
K3_JOBS=${K3_JOBS:-$(nproc)}
export K3_ROOT K3_BUILD K3_JOBS

K3_PACKAGES=(cmake g++ clang make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libtinyxml-dev libcurl4-openssl-dev libstb-dev libcairo2-dev libebur128-dev
  libclang-rt-14-dev lld python3-numpy python3-scipy ardour zam-plugins
  librsvg2-dev libfreetype-dev libx11-dev libxext-dev libxtst-dev xvfb xauth
  fonts-roboto-unhinted fonts-fork-awesome fonts-dejavu-core espeak-ng sox cmark)

k3_install() {
  local missing=()
  for p in "${K3_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # env carries DEBIAN_FRONTEND across sudo, which resets the environment.
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "missing packages: ${missing[*]}" >&2
      echo "there is no sudo here: install them as root, then run this again:" >&2
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
    apt=(sudo "${apt[@]}")
  fi
  echo "installing: ${missing[*]}"
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Test programs that load plug-ins or hosts built without the sanitizers (Ardour's scanner, Debian's
# zam-plugins): scripts/test runs them from the plain build, and every other test program from the
# sanitizer build (scripts/test.d/asan.sh).
K3_NATIVE_TESTS=(test_tools_ardour_scan_test test_tools_k3host_foreign_test test_tools_k3host_editor_test)

# k3_build [--target] [TARGET...]: configure, then build the given targets (all when none are given).
# K3_CONFIGURE (an array) holds extra options for the configure step.
k3_build() {
  [ "${1:-}" = "--target" ] && shift
  cmake -S "$K3_ROOT" -B "$K3_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${K3_CONFIGURE[@]+"${K3_CONFIGURE[@]}"} >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$K3_BUILD" -j "$K3_JOBS" --target "$@"
  else
    cmake --build "$K3_BUILD" -j "$K3_JOBS"
  fi
}

# k3_editor_picture OUT.png: the editor of the built bundle as it opens in a host window, with its
# default state (a fresh data folder), after three idle ticks; on a virtual X server.
k3_editor_picture() {
  local tmp
  tmp=$(mktemp -d)
  printf 'tick 3\n' >"$tmp/script"
  XDG_DATA_HOME="$tmp" xvfb-run -a "$K3_BUILD/k3host" editor "$K3_BUILD/Kelvane3.vst3" --seconds 0 \
    --script "$tmp/script" --screenshot "$1" >/dev/null || { rm -rf "$tmp"; return 1; }
  rm -rf "$tmp"
}
