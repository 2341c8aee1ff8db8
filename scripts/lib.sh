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
  libqrencode-dev libzbar-dev locales
  libxcb1-dev
  fping xvfb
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

# The logic (no windows) built with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own,
# then its tests: a sanitizer report ends the test that made it, and the run stops at the first failing test.
# SANITIZED_TARGETS limits the build to those targets (the tests of the others are left out of the run).
SANITIZED_BUILD_DIR="${SANITIZED_BUILD_DIR:-$ROOT/build-asan}"
build_sanitized_and_test() {
  local flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake -S "$ROOT" -B "$SANITIZED_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARONEL_WERROR=ON -DVARONEL_GUI=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  local targets=()
  if [ -n "${SANITIZED_TARGETS:-}" ]; then
    read -r -a targets <<<"$SANITIZED_TARGETS"
    targets=(--target "${targets[@]}")
  fi
  cmake --build "$SANITIZED_BUILD_DIR" -j"$(nproc)" "${targets[@]}"
  (
    cd "$SANITIZED_BUILD_DIR"
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      ctest --output-on-failure --stop-on-failure -j"$(nproc)" --timeout 300 -E '_NOT_BUILT$'
  )
}
