#!/usr/bin/env bash
# Runs Morvek towards a target uncertainty on the adult defaults (the shipped
# data and the 120 kV sample spectrum, as tools/run.sh sets them up) with
# several seeds, and compares the spread of the results over the seeds with
# the uncertainty the runs report. Prints, per seed, the histories run, the
# wall time and the measure reached, then two ratios of the spread over seeds
# to the reported sigma (1 when the reported sigma is right):
#   - the centre region's mean total dose (one value per run: with 16 seeds
#     the ratio itself scatters by about 18 %),
#   - every cell of the centre region, pooled (sum of the cells' variances over
#     seeds / sum of their mean reported variances from NAME.sdt3; much tighter).
#
#   tools/target_spread.sh [SEEDS] [TARGET_PER_CENT] [THREADS] [MORVEK OPTIONS...]   (default 16 1 0)
# Needs a build (tools/build.sh or cmake --build build --target Morvek veltaro-joken).
set -euo pipefail
cd "$(dirname "$0")/.."
seeds="${1:-16}"
target="${2:-1}"
threads="${3:-0}"
shift $(($# < 3 ? $# : 3))
work="$PWD/build/work"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$work"/*.dat "$work"/Sample-120kV.csv "$work"/Morvek "$scratch"/
cd "$scratch"
"$work"/veltaro-joken Sample-120kV.csv --result adult > /dev/null
for seed in $(seq 1 "$seeds"); do
  ./Morvek --yes --threads "$threads" --seed "$seed" --target-uncertainty "$target" "$@" < /dev/null > "console-$seed.txt"
  mkdir -p "seed-$seed"
  mv adult.dos3 adult.sdt3 adult.run.json "seed-$seed"/
  rm -f adult.sd3
done
python3 - "$seeds" <<'PY'
import json, math, sys
seeds = int(sys.argv[1])
HEADER, LINE, FIELD = 74, 160 * 9 + 2, 9
def field(data, line, index):
    at = HEADER + line * LINE + index * FIELD
    return float(data[at:at + FIELD])
runs = []
for s in range(1, seeds + 1):
    record = json.load(open(f"seed-{s}/adult.run.json"))
    dose = open(f"seed-{s}/adult.dos3", "rb").read()
    sdt = open(f"seed-{s}/adult.sdt3", "rb").read()
    cells = {}
    for iz in range(10):
        for iy in range(10):
            for ia in range(10):
                line = iz * 110 + iy
                total = field(dose, line, ia) + field(dose, 20 * 110 + line, ia)
                cells[(iz, iy, ia)] = (total, field(sdt, line, ia))
    centre = record["regions"][0]
    assert centre["region"] == "centre"
    t = record["target_uncertainty"]
    runs.append((record, centre, cells))
    print(f"seed {s:2d}: {record['histories']['run']:>11,d} histories  {record['wall_seconds']:7.1f} s  "
          f"reached {t['reached']:.3f} % ({t['ended_by']})  centre {centre['total']:.5f} +- {centre['total_sd']:.5f}")
values = [c["total"] for _, c, _ in runs]
mean = sum(values) / seeds
spread = math.sqrt(sum((v - mean) ** 2 for v in values) / (seeds - 1))
reported = math.sqrt(sum(c["total_sd"] ** 2 for _, c, _ in runs) / seeds)
histories = [r["histories"]["run"] for r, _, _ in runs]
walls = [r["wall_seconds"] for r, _, _ in runs]
print(f"histories: mean {sum(histories) / seeds:,.0f} (min {min(histories):,d}, max {max(histories):,d}); "
      f"wall time: mean {sum(walls) / seeds:.1f} s (min {min(walls):.1f}, max {max(walls):.1f})")
print(f"centre region mean dose: spread over {seeds} seeds {spread:.6f}, reported sigma (rms) {reported:.6f}, "
      f"ratio {spread / reported:.3f}")
sample = reported_var = 0.0
for key in runs[0][2]:
    totals = [cells[key][0] for _, _, cells in runs]
    m = sum(totals) / seeds
    sample += sum((x - m) ** 2 for x in totals) / (seeds - 1)
    reported_var += sum(cells[key][1] ** 2 for _, _, cells in runs) / seeds
print(f"centre region cells, pooled: spread over seeds / reported sigma = {math.sqrt(sample / reported_var):.3f} "
      f"over {len(runs[0][2])} cells")
PY
