#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev \
  libxrl-dev \
  clang libclang-rt-dev \
  fonts-noto-cjk fonts-liberation \
  xterm xvfb x11-apps imagemagick \
  ca-certificates
