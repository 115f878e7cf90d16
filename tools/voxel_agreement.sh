#!/usr/bin/env bash
# Whether a map phantom run as a voxel world gives the map run's dose: the
# phantom of joken.dat written as voxels (tools/voxel_from_map: 1 mm across,
# every map code at its density with the soft-tissue tables, as the map model
# transports them), run with the voxel transport over the map run's 36 focus
# positions (--projections 36 --start-angle 5: the nine of the quarter turn and
# their mirror images) and the same beam (the arc field, the filtration of
# joken.dat, the spectrum's 0.5 keV lines), against the map run in its default
# mode. Per region: the voxel organ's dose (per cent of the in-air kerma at the
# isocentre) against the map run's region mean, z = difference over the
# combined sigma. Both normalise to the same computed in-air kerma (the map
# run's window of rays within 0.5 cm of the centre against the voxel run's
# central ray: 2E-5 apart at 60 cm).
#
#   tools/voxel_agreement.sh [PHANTOMS] [KVS] [MAP_HISTORIES] [VOXEL_HISTORIES]
#   (defaults "1 2 3 4", "080 140", 1e7, 3e7)
#
# Needs a build: cmake --build build --target Morvek veltaro-joken voxel_from_map
set -euo pipefail
cd "$(dirname "$0")/.."
phantoms="${1:-1 2 3 4}"
kvs="${2:-080 140}"
mapHistories="${3:-1e7}"
voxelHistories="${4:-3e7}"
work="$PWD/build/work"
tools="$PWD/build/tools"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$work"/*.dat "$work"/Sample-*.csv "$scratch"/
cd "$scratch"
for p in $phantoms; do
  for kv in $kvs; do
    name="chest-$p-$kv"
    "$work"/veltaro-joken "Sample-${kv}kV.csv" --phantom "$p" --histories "$mapHistories" --result "map-$name" > /dev/null
    "$work"/Morvek --yes --threads 0 --seed 11 < /dev/null > "map-$name.console"
    "$tools"/voxel_from_map . "$name" > /dev/null
    "$work"/veltaro-joken "Sample-${kv}kV.csv" --phantom "$p" --histories "$voxelHistories" --result "boxes-$name" > /dev/null
    "$work"/Morvek --yes --threads 0 --seed 12 --phantom "$name-boxes.json" --projections 36 --start-angle 5 < /dev/null > "boxes-$name.console"
    "$work"/veltaro-joken "Sample-${kv}kV.csv" --phantom "$p" --histories "$voxelHistories" --result "tissues-$name" > /dev/null
    "$work"/Morvek --yes --threads 0 --seed 12 --phantom "$name-tissues.json" --projections 36 --start-angle 5 < /dev/null > "tissues-$name.console"
  done
done
PHANTOMS="$phantoms" KVS="$kvs" python3 - <<'PY'
import csv, json, os
names = {"1": "adult", "2": "10-year", "3": "5-year", "4": "1-year"}
rows, worst = [], 0
print(f"{'phantom':8} {'kV':>4} {'region':12} {'map (% air kerma)':>22} {'voxels':>22} {'diff %':>7} {'z':>6}")
for p in os.environ["PHANTOMS"].split():
    for kv in os.environ["KVS"].split():
        name = f"chest-{p}-{kv}"
        regions = {r["region"]: r for r in json.load(open(f"map-{name}.run.json"))["regions"]}
        organs = {}
        for kind in ("boxes", "tissues"):
            for r in csv.DictReader(open(f"{kind}-{name}-organs.csv")):
                organs[r["organ"]] = (float(r["percent_air_kerma"]), float(r["percent_air_kerma_sd"]))
        for region, (v, s) in organs.items():
            if region not in regions:
                continue
            m, ms = 100 * regions[region]["total"], 100 * regions[region]["total_sd"]
            z = (v - m) / (s * s + ms * ms) ** 0.5
            worst = max(worst, abs(z))
            print(f"{names[p]:8} {int(kv):4d} {region:12} {m:12.4f} +- {ms:6.4f} {v:12.4f} +- {s:6.4f} "
                  f"{100 * (v / m - 1):7.2f} {z:6.2f}")
print(f"largest |z| {worst:.2f}")
PY
