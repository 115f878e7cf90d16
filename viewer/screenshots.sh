#!/usr/bin/env bash
# Screenshots of the loaded results viewer under a virtual X server: the
# window as the window system shows it, with a read-out under the pointer.
#
#   bash viewer/screenshots.sh RESULT.dos3 OUT_DIR
# writes OUT_DIR/viewer-slab1.png and OUT_DIR/viewer-slab4.png.
set -euo pipefail
result="$(realpath "$1")"
out="$(realpath -m "$2")"
render="$(dirname "$0")/../build/work/veltaro-render"
mkdir -p "$out"

number=$((90 + RANDOM % 9))
display=":$number"
Xvfb "$display" -screen 0 1500x820x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true' EXIT
for _ in $(seq 50); do
  [ -S "/tmp/.X11-unix/X$number" ] && break
  sleep 0.1
done

for slab in 1 4; do
  DISPLAY="$display" QT_QPA_PLATFORM=xcb "$render" --on-screen "$result" "$out/viewer-slab$slab.png" "$slab"
  echo "$out/viewer-slab$slab.png"
done
