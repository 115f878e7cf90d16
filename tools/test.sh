#!/usr/bin/env bash
# Fresh machine to test results: installs the packages, builds, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --tests
bash tools/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --timeout 900 -j "$(nproc)"
cd ..
# Every parser under libFuzzer for a few seconds each (clang build of its own).
bash tools/fuzz.sh 3
