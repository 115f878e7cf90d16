#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and run it, and with
# --tests also those only its tests need (the fuzzers' compiler, a virtual
# display, image and PDF tools). When all of them are installed already it
# does nothing, so that a second run of tools/test.sh goes straight to the
# build.
#
#   bash tools/setup.sh [--tests]
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# The packages to build and run (the test libraries among them: the build
# configures its tests and benchmarks).
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxrl-dev
  fonts-noto-cjk fonts-liberation
  xterm
  ca-certificates
  # command lines, run records
  libcli11-dev nlohmann-json3-dev
  # the parallel mode: counter-based random numbers, input digests, MPI
  librandom123-dev libssl-dev libopenmpi-dev openmpi-bin
  # voxel worlds: gzip-compressed volumes
  zlib1g-dev
)
# The packages only the tests need: the fuzzers' compiler and runtime, a
# virtual display and screenshots, the NumPy export check, PDF pages as images.
TEST_PACKAGES=(
  clang libclang-rt-dev
  xvfb x11-apps imagemagick
  python3-numpy poppler-utils
)
if [ "${1:-}" = "--tests" ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
