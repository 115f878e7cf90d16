#!/usr/bin/env bash
# Whether the fast parallel mode (track-length estimator, in-air reference by
# quadrature, primary dose by ray tracing) gives the dose of the plain
# parallel mode (analog estimator, tallied reference, sampled primary): both
# on the four chest phantoms at 80 and 140 kV (the shipped sample spectra,
# the window's other defaults), different seeds, and for every region the
# total, primary and scattered mean with z = (fast - plain) / sqrt(sd_fast^2 +
# sd_plain^2). The plain runs get four times the histories: the analog
# estimator's region figures are sums of rare large deposits, skewed, and
# their batch sigma is itself uncertain at small counts; and its tallied
# reference carries the noise of the few rays through the centre window,
# shared by every figure of a run. 144 figures: about one |z| above 3 in three
# such tables by chance alone (the figures of a run are correlated).
#
#   tools/agreement.sh [HISTORIES] [THREADS]   (default 4e6 0)
#
# Then the computed primary against one long analog run of the adult case at
# 120 kV (HISTORIES x 10), region by region.
# Needs a build (tools/build.sh or cmake --build build --target Morvek veltaro-joken).
set -euo pipefail
cd "$(dirname "$0")/.."
histories="${1:-4e6}"
threads="${2:-0}"
work="$PWD/build/work"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$work"/*.dat "$work"/Sample-*.csv "$work"/Morvek "$scratch"/
cd "$scratch"
fast="--reference quadrature --primary quadrature"
plainOptions="--estimator analog --reference tally --primary histories"
plain=$(python3 -c "print(f'{float(\"$histories\") * 4:.6g}')")
long=$(python3 -c "print(f'{float(\"$histories\") * 10:.6g}')")
run() {  # NAME SPECTRUM PHANTOM HISTORIES OPTIONS...
  local name="$1" spectrum="$2" phantom="$3" count="$4"
  shift 4
  "$work"/veltaro-joken "$spectrum" --phantom "$phantom" --histories "$count" --result "$name" > /dev/null
  ./Morvek --yes --threads "$threads" "$@" < /dev/null > "$name.console"
}
for phantom in 1 2 3 4; do
  for kv in 080 140; do
    run "plain-$phantom-$kv" "Sample-${kv}kV.csv" "$phantom" "$plain" --seed 11 $plainOptions
    run "fast-$phantom-$kv" "Sample-${kv}kV.csv" "$phantom" "$histories" --seed 12 $fast
  done
done
run "long-1-120" Sample-120kV.csv 1 "$long" --seed 13 $plainOptions
run "fast-1-120" Sample-120kV.csv 1 "$histories" --seed 14 $fast
python3 - <<'PY'
import json
names = {1: "adult", 2: "10-year", 3: "5-year", 4: "1-year"}
def regions(name):
    return json.load(open(f"{name}.run.json"))["regions"]
def z(a, b, kind):
    return (b[kind] - a[kind]) / (a[kind + "_sd"] ** 2 + b[kind + "_sd"] ** 2) ** 0.5
worst = []
print(f"{'phantom':8} {'kV':>4} {'region':12} {'total':>22} {'z':>6} {'primary':>22} {'z':>6} {'scattered':>22} {'z':>6}")
for p in (1, 2, 3, 4):
    for kv in ("080", "140"):
        plain, fast = regions(f"plain-{p}-{kv}"), regions(f"fast-{p}-{kv}")
        for a, b in zip(plain, fast):
            cells = []
            for kind in ("total", "primary", "scattered"):
                value = z(a, b, kind)
                worst.append((abs(value), names[p], kv, a["region"], kind))
                cells.append(f"{b[kind]:.5f}/{a[kind]:.5f} {value:6.2f}")
            print(f"{names[p]:8} {int(kv):4d} {a['region']:12} " + " ".join(f"{c:>29}" for c in cells))
worst.sort(reverse=True)
print(f"\n{len(worst)} figures; |z| > 3: {sum(1 for w in worst if w[0] > 3)}; largest |z| {worst[0][0]:.2f} "
      f"({' '.join(worst[0][1:])})")
print("\ncomputed primary against a long analog run, adult 120 kV:")
long, fast = regions("long-1-120"), regions("fast-1-120")
for a, b in zip(long, fast):
    print(f"  {a['region']:12} analog {a['primary']:.6f} +- {a['primary_sd']:.6f}   computed {b['primary']:.6f} "
          f"+- {b['primary_sd']:.6f}   z {z(a, b, 'primary'):6.2f}")
PY
