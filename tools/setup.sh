#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. When
# all of them are installed already it does nothing, so that a second run of
# tools/test.sh goes straight to the build.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# The one list of packages.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxrl-dev
  clang libclang-rt-dev
  fonts-noto-cjk fonts-liberation
  xterm xvfb x11-apps imagemagick
  ca-certificates
  # command lines, run records, the NumPy export check, PDF pages as images
  libcli11-dev nlohmann-json3-dev python3-numpy poppler-utils
  # the parallel mode: counter-based random numbers, input digests, MPI
  librandom123-dev libssl-dev libopenmpi-dev openmpi-bin
  # voxel worlds: gzip-compressed volumes
  zlib1g-dev
)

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
