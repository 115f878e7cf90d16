#!/usr/bin/env bash
# Whole-process timings of the engine, interleaved: the exact mode against the
# parallel mode's analog estimator on T threads with every part tallied (the
# histories' own speed), and the fixed cost of a short parallel run, tallied
# and with the defaults (which add the computed primary and reference).
# Usage: bash bench/whole_process.sh [histories] [threads] [pairs]
# Needs a build (tools/build.sh); works in a scratch copy of build/work.
set -euo pipefail
histories=${1:-8000000}
threads=${2:-2}
pairs=${3:-3}
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -rL "$root/build/work/." "$work/"
cd "$work"

seconds() {  # wall seconds of one run of the command
  /usr/bin/time -f "%e" -o "$work/time" "$@" </dev/null >/dev/null 2>&1
  cat "$work/time"
}

./veltaro-joken Sample-120kV.csv --histories "$histories" --result bench >/dev/null
tallied=(--reference tally --primary histories)
echo "histories $histories, parallel mode: --threads $threads --estimator analog ${tallied[*]}"
for ((i = 1; i <= pairs; i++)); do
  exact=$(seconds ./Morvek)
  parallel=$(seconds ./Morvek --yes --threads "$threads" --seed 7 --estimator analog "${tallied[@]}")
  echo "pair $i: exact ${exact} s, parallel ${parallel} s, ratio $(awk -v a="$exact" -v b="$parallel" 'BEGIN { printf "%.2f", a / b }')"
done

./veltaro-joken Sample-120kV.csv --histories 2000 --result bench >/dev/null
for ((i = 1; i <= pairs; i++)); do
  echo "fixed cost (2,000 histories, --threads $threads, ${tallied[*]}): $(seconds ./Morvek --yes --threads "$threads" --seed 7 "${tallied[@]}") s;" \
    "with the defaults: $(seconds ./Morvek --yes --threads "$threads" --seed 7) s"
done
