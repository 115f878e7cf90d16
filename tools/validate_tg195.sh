#!/usr/bin/env bash
# The CT reference case in its four configurations (120 kVp and 56.4 keV, 10
# and 80 mm collimation) with veltaro-validate, after a build; prints a table
# of the energy deposited per photon in the centre and periphery volumes.
# VELTARO_HISTORIES overrides the histories of each run (default 5E+07).
set -euo pipefail
cd "$(dirname "$0")/../build/work"
histories="${VELTARO_HISTORIES:-5e7}"
rows=()
for beam in "--spectrum TG195-120kVp.csv" "--energy 56.4"; do
  for mm in 10 80; do
    name="$( [ "${beam%% *}" = --energy ] && echo 56.4keV || echo 120kVp )"
    ./veltaro-validate tg195-4.2 $beam --collimation "$mm" --histories "$histories" -o "tg195-$name-${mm}mm" >/dev/null
    while IFS=, read -r volume value sd; do
      [ "$volume" = volume ] && continue
      rows+=("| $name | $mm mm | $volume | $value | $sd |")
    done < "tg195-$name-${mm}mm.csv"
  done
done
echo "| Beam | Collimation | Volume | eV per history | 1 sigma |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
