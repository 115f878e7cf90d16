#!/usr/bin/env bash
# Screenshots of the loaded results viewer under a virtual X display with the
# real (xcb) platform: the window as the window system shows it, with a
# read-out under the pointer at (-53, 20) mm of the total-dose map.
#
#   bash viewer/screenshots.sh RESULT.dos3 OUT_DIR
# writes OUT_DIR/viewer-slab1.png and OUT_DIR/viewer-slab4.png.
#
#   bash viewer/screenshots.sh NAME.nrrd OUT_DIR
# writes OUT_DIR/voxel-view.png: the voxel window of a voxel world's run, the
# pointer on the crossing of the axial plane for a read-out.
#
#   bash viewer/screenshots.sh --tg195-case5 OUT_DIR [HISTORIES]
# runs Morvek on the reference torso (data/worlds/TG195-Case5.json, 120 kV
# sample spectrum, continuous rotation, 2 threads; 2E+06 histories unless
# told) in build/work as tg195-case5, then writes OUT_DIR/voxel-view.png of it.
set -euo pipefail
if [ "$1" = "--tg195-case5" ]; then
  out="$(realpath -m "$2")"
  histories="${3:-2e6}"
  cd "$(dirname "$0")/.."
  cmake --build build --target Morvek veltaro-joken veltaro-render
  (cd build/work && ./veltaro-joken Sample-120kV.csv --histories "$histories" --result tg195-case5 &&
    ./Morvek --yes --threads 2 --phantom worlds/TG195-Case5.json)
  result="$(realpath build/work/tg195-case5.nrrd)"
else
  result="$(realpath "$1")"
  out="$(realpath -m "$2")"
  cd "$(dirname "$0")/.."
  cmake --build build --target veltaro-render
fi
mkdir -p "$out"
case "$result" in
  *.nrrd)
    xvfb-run -a -s "-screen 0 1360x940x24 -dpi 96" \
      env QT_QPA_PLATFORM=xcb build/work/veltaro-render --on-screen "$result" "$out/voxel-view.png"
    echo "$out/voxel-view.png"
    exit 0
    ;;
esac
for slab in 1 4; do
  xvfb-run -a -s "-screen 0 1500x900x24 -dpi 96" \
    env QT_QPA_PLATFORM=xcb build/work/veltaro-render --on-screen "$result" "$out/viewer-slab$slab.png" "$slab"
  echo "$out/viewer-slab$slab.png"
done
