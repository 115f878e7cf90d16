#!/usr/bin/env bash
# Fuzzes every parser of the three programs with libFuzzer under the address
# and undefined-behaviour sanitizers: the conditions file, the three data
# tables, the phantom map, the result file, the viewer's number scanner, the
# engine's number reader, the spectrum file, the engine's fluence table, the
# leading-number rule, the phantom descriptions, the voxel worlds, the dose
# volumes and the organ tables.
# Each target runs SECONDS (default 3) seeded from the shipped files and
# fuzz/corpus/<target>/; what a run finds is kept in build-fuzz/corpus/.
#
#   tools/fuzz.sh           # the short run of CI
#   tools/fuzz.sh 600       # ten minutes per target
#
# A failing input is saved as build-fuzz/artifacts/<target>-crash-...; replay
# it with build-fuzz/<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-3}"
build=build-fuzz

CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j2

declare -A seeds=(
  [conditions_fuzz]="core/testdata/joken_sample21.dat"
  [icrusoft_fuzz]="data/ICRUSoft.dat"
  [airmutr_fuzz]="data/AirMUtr.dat"
  [mus_fuzz]="data/Mus.dat"
  [phantom_fuzz]="data/Chest-1.dat"
  [result_fuzz]=""
  [number_scan_fuzz]=""
  [engine_number_fuzz]=""
  [halvit_file_fuzz]="core/testdata/sample21.csv"
  [leading_number_fuzz]=""
  [fluence_table_fuzz]="validate/TG195-120kVp.csv"
  [phantom_description_fuzz]="data/Chest-1.json data/CTDI-Head.json data/PMMA-Cylinder-32cm.json"
  [voxel_world_fuzz]="data/worlds/TG195-Case5.json"
  [nrrd_fuzz]=""
  [organ_table_fuzz]=""
)
targets=(conditions_fuzz icrusoft_fuzz airmutr_fuzz mus_fuzz phantom_fuzz result_fuzz
         number_scan_fuzz engine_number_fuzz halvit_file_fuzz leading_number_fuzz fluence_table_fuzz
         phantom_description_fuzz voxel_world_fuzz nrrd_fuzz organ_table_fuzz)

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2> /dev/null || true
  for seed in ${seeds[$target]}; do
    if [ -e "$seed" ]; then cp -n "$seed" "$corpus/"; else echo "(seed $seed not found; skipped)"; fi
  done
  echo "== $target (${seconds} s)"
  if ! "$build/$target" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 > "$build/$target.log" 2>&1; then
    status=1
    echo "!! $target found a failing input:"
    tail -n 40 "$build/$target.log"
  else
    grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
  fi
done
exit "$status"
