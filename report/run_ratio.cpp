#include "run_ratio.h"

#include <cmath>

namespace {

std::optional<double> sdAt(const RunData& run, int column, int slab, int row, bool wanted) {
  // NaN: the total's uncertainty is not known (no NAME.sdt3).
  if (!run.sd || !wanted || std::isnan(run.sd->at(0, column, slab, row))) return std::nullopt;
  return run.sd->at(0, column, slab, row);
}

}  // namespace

RunPairing pairingOfRuns(const RunData& run, const RunData& other) {
  return pairingOf({run.record.mode, run.record.seed, run.resultSha256},
                   {other.record.mode, other.record.seed, other.resultSha256});
}

Rgb ratioMapColour(const RunData& run, const RunData& other, int column, int slab, int row, bool noiseTest) {
  return ratioCellColour(run.dose.at(0, column, slab, row), other.dose.at(0, column, slab, row),
                         sdAt(run, column, slab, row, noiseTest), sdAt(other, column, slab, row, noiseTest));
}

std::array<std::optional<Ratio>, kRegionCount> regionRatios(const RunData& run, const RunData& other,
                                                            RunPairing pairing) {
  std::array<std::optional<Ratio>, kRegionCount> ratios;
  // One file read twice is one set of numbers, whatever source each reading took its table from.
  const RegionTable& otherRegions = pairing == RunPairing::SameFile ? run.regions : other.regions;
  for (int r = 0; r < kRegionCount; ++r)
    if (run.regions[std::size_t(r)].present && otherRegions[std::size_t(r)].present)
      ratios[std::size_t(r)] = ratioOf(run.regions[std::size_t(r)].total, otherRegions[std::size_t(r)].total,
                                       pairing == RunPairing::SameFile);
  return ratios;
}
