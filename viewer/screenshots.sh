#!/usr/bin/env bash
# Screenshots of the loaded results viewer under a virtual X display with the
# real (xcb) platform: the window as the window system shows it, with a
# read-out under the pointer at (-53, 20) mm of the total-dose map.
#
#   bash viewer/screenshots.sh RESULT.dos3 OUT_DIR
# writes OUT_DIR/viewer-slab1.png and OUT_DIR/viewer-slab4.png.
set -euo pipefail
result="$(realpath "$1")"
out="$(realpath -m "$2")"
cd "$(dirname "$0")/.."
cmake --build build --target veltaro-render
mkdir -p "$out"
for slab in 1 4; do
  xvfb-run -a -s "-screen 0 1500x900x24 -dpi 96" \
    env QT_QPA_PLATFORM=xcb build/work/veltaro-render --on-screen "$result" "$out/viewer-slab$slab.png" "$slab"
  echo "$out/viewer-slab$slab.png"
done
