#!/usr/bin/env bash
# Saves PNG screenshots of the front end's windows, shown under a virtual X
# display with the real (xcb) platform, into build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target veltaro-screenshots
out=build/screenshots
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb build/frontend/veltaro-screenshots "$out" core/testdata/sample21.csv
