# Shared by scripts/test and scripts/demo: install what a fresh Debian machine lacks, then configure and build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# Debian packages the project builds, tests and runs with.
PACKAGES=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-webengine-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  opencc libopencc-data
  libcpp-httplib-dev
  libgtest-dev libgmock-dev
  libnl-route-3-dev iproute2
  fonts-noto-cjk
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_project() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARONEL_WERROR=ON "$@"
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}
