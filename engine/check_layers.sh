#!/usr/bin/env bash
# The engine's house rules, checked on its sources:
#  - a part includes only its own headers and those of the parts it depends on
#    (directly or through another part), as CMakeLists.txt declares them with
#    veltaro_engine_part(NAME DEPENDS ...);
#  - no circle between sources: a unit (x.h with x.cpp) never reaches itself
#    through the includes of the units it includes;
#  - no part holds more than a third of the engine's lines.
# Tests and the testing/ helpers are left out: they may use every part.
# Usage: check_layers.sh [ENGINE_DIR]; prints each fault, exits 1 if any.
set -euo pipefail
cd "${1:-$(dirname "$0")}"

declare -A deps       # part -> the parts it names in DEPENDS
declare -A reach      # part -> every part it may include from, itself included
declare -A home       # header -> part
parts=()
while read -r line; do
  name=$(sed -E 's/^veltaro_engine_part\(([a-z_]+).*/\1/' <<<"$line")
  named=$(sed -nE 's/.*DEPENDS ([a-z_ ]+)( LIBS.*|\))$/\1/p' <<<"$line")
  parts+=("$name")
  deps[$name]="$named"
done < <(grep -E '^veltaro_engine_part\(' CMakeLists.txt)

faults=0
fault() { echo "check_layers: $*"; faults=$((faults + 1)); }

for part in "${parts[@]}"; do
  set="$part"
  for d in ${deps[$part]}; do
    [[ -n "${reach[$d]:-}" ]] || fault "$part depends on $d, which is not declared before it"
    set="$set ${reach[$d]:-}"
  done
  reach[$part]=" $(tr ' ' '\n' <<<"$set" | sort -u | tr '\n' ' ')"
  for header in "$part"/*.h; do
    [[ -e "$header" ]] && home[$(basename "$header")]=$part
  done
done

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
total=0
largest=0
largestPart=""
for part in "${parts[@]}"; do
  lines=0
  for file in "$part"/*.h "$part"/*.cpp; do
    [[ -e "$file" && "$file" != *_test.cpp ]] || continue
    lines=$((lines + $(wc -l <"$file")))
    unit=$(basename "${file%.*}")
    while read -r included; do
      owner=${home[$included]:-}
      [[ -n "$owner" ]] || continue  # a system or third-party header
      if [[ "${reach[$part]}" != *" $owner "* ]]; then
        fault "$file includes $included of part $owner, which $part does not depend on"
      fi
      [[ "${included%.h}" == "$unit" ]] || echo "$unit ${included%.h}" >>"$edges"
    done < <(sed -nE 's/^#include "([^"]+)".*/\1/p' "$file")
  done
  total=$((total + lines))
  if ((lines > largest)); then
    largest=$lines
    largestPart=$part
  fi
done

if ! loops=$(tsort "$edges" 2>&1 >/dev/null); then
  fault "a circle between sources (each named unit includes the next):"
  echo "$loops" | sed -nE 's/^tsort: ([a-z_0-9]+)$/    \1/p'
fi
if ((3 * largest > total)); then
  fault "part $largestPart holds $largest of the engine's $total lines, more than a third"
fi
echo "check_layers: ${#parts[@]} parts, $total lines, the largest $largestPart ($largest); $faults fault(s)"
((faults == 0))
