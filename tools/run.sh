#!/usr/bin/env bash
# Fresh machine to a result: installs the packages, builds, writes joken.dat
# for the shipped defaults and the 120 kV sample spectrum, runs the engine
# unattended in its parallel mode on every core (track-length estimator) in the
# staged work directory (result, per-value uncertainty and run record), draws
# the result into a PNG and makes its report (PDF, region doses).
# With a display, Veltaro is then started there to explore the result.
#
# VELTARO_HISTORIES overrides the history count (default 3E+07: about half a
# minute on this project's 2-core machine).
set -euo pipefail
cd "$(dirname "$0")/.."
histories="${VELTARO_HISTORIES:-30000000}"
result=demo-120kV

bash tools/setup.sh
# What the run needs first (engine, conditions writer, picture, report); the
# operator's program and everything else after the report.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target Morvek veltaro-joken veltaro-render veltaro-report
cd build/work

./veltaro-joken Sample-120kV.csv --histories "$histories" --result "$result"
./Morvek --yes --threads 0 < /dev/null
./veltaro-render "$result.dos3" "$result.png"
./veltaro-report "$result.dos3"

echo
echo "Result file: $PWD/$result.dos3 (1-sigma uncertainties: $result.sd3 and $result.sdt3, run record: $result.run.json)"
echo "Picture:     $PWD/$result.png"
echo "Report:      $PWD/$result-report.pdf (as a picture: $result-report.png, region doses: $result-report-regions.csv)"
if [ -n "${DISPLAY:-}" ]; then
  cmake --build .. --parallel "$(nproc)" --target Veltaro
  echo "Starting Veltaro in $PWD (結果表示 lists the result)."
  setsid ./Veltaro > /dev/null 2>&1 < /dev/null &
else
  echo "The operator's program and the tools: bash tools/build.sh (then build/work/Veltaro)."
fi
