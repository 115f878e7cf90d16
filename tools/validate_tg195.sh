#!/usr/bin/env bash
# The CT reference case in its four configurations (120 kVp and 56.4 keV, 10
# and 80 mm collimation) with veltaro-validate, after a build; prints a table
# of the energy deposited per photon in the centre and periphery volumes.
# VELTARO_HISTORIES overrides the histories of each run (default 5E+07);
# VELTARO_FIELD the source's reading of the field (rectangle, the default and
# the task group's geometry, or arc).
set -euo pipefail
cd "$(dirname "$0")/../build/work"
histories="${VELTARO_HISTORIES:-5e7}"
field="${VELTARO_FIELD:-rectangle}"
rows=()
for beam in "--spectrum TG195-120kVp.csv" "--energy 56.4"; do
  for mm in 10 80; do
    name="$( [ "${beam%% *}" = --energy ] && echo 56.4keV || echo 120kVp )"
    stem="tg195-$name-${mm}mm-$field"
    ./veltaro-validate tg195-4.2 $beam --collimation "$mm" --histories "$histories" --field "$field" -o "$stem" >/dev/null
    while IFS=, read -r volume value sd read_field; do
      [ "$volume" = volume ] && continue
      rows+=("| $name | $mm mm | $read_field | $volume | $value | $sd |")
    done < "$stem.csv"
  done
done
echo "| Beam | Collimation | Field | Volume | eV per history | 1 sigma |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
