#pragma once
// For tests of the reported uncertainty: how the values of runs with different
// seeds scatter, against the standard uncertainty the runs report. Header-only,
// kept out of the engine library.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dose_grid.h"
#include "regions.h"

struct SeedSpread {
  double ratio = 0;  // sqrt(sum of sample variances / sum of mean reported variances)
  int cells = 0;     // cells of the central slab (both classes) that hold dose
};

// Pooled over every cell of the central slab (iz 1) that holds dose: both sums
// estimate the same total variance when the reported sigma is right.
inline SeedSpread centralSlabSpread(const std::vector<const DoseGrid*>& doses,
                                    const std::vector<const DoseGrid*>& sigmas) {
  const double seeds = static_cast<double>(doses.size());
  double sampleVariance = 0, reportedVariance = 0;
  SeedSpread result;
  for (int m = 1; m <= 2; ++m)
    for (int iy = 1; iy <= kDoseDepth; ++iy)
      for (int ia = 1; ia <= kDoseLateral; ++ia) {
        double mean = 0, spread = 0, reported = 0;
        for (const DoseGrid* d : doses) mean += d->at(m, ia, 1, iy) / seeds;
        if (mean == 0) continue;
        for (const DoseGrid* d : doses) spread += std::pow(d->at(m, ia, 1, iy) - mean, 2) / (seeds - 1);
        for (const DoseGrid* s : sigmas) reported += std::pow(s->at(m, ia, 1, iy), 2) / seeds;
        sampleVariance += spread;
        reportedVariance += reported;
        ++result.cells;
      }
  result.ratio = std::sqrt(sampleVariance / reportedVariance);
  return result;
}

// The same for the total dose (primary + scattered) of each cell of the
// central slab against the sigma of the total, given in the order of the
// total uncertainty file (iz, iy, then ia fastest).
inline SeedSpread centralSlabTotalSpread(const std::vector<const DoseGrid*>& doses,
                                         const std::vector<const float*>& totalSigmas) {
  const double seeds = static_cast<double>(doses.size());
  double sampleVariance = 0, reportedVariance = 0;
  SeedSpread result;
  for (int iy = 1; iy <= kDoseDepth; ++iy)
    for (int ia = 1; ia <= kDoseLateral; ++ia) {
      auto total = [&](const DoseGrid* d) { return double(d->at(1, ia, 1, iy)) + d->at(2, ia, 1, iy); };
      double mean = 0, spread = 0, reported = 0;
      for (const DoseGrid* d : doses) mean += total(d) / seeds;
      if (mean == 0) continue;
      for (const DoseGrid* d : doses) spread += std::pow(total(d) - mean, 2) / (seeds - 1);
      for (const float* s : totalSigmas) reported += std::pow(s[(iy - 1) * kDoseLateral + (ia - 1)], 2) / seeds;
      sampleVariance += spread;
      reportedVariance += reported;
      ++result.cells;
    }
  result.ratio = std::sqrt(sampleVariance / reportedVariance);
  return result;
}

// The same two measures for runs with different seeds that hold their grids
// as `dose` and `sd`, and the total dose's sigma as `totalSd`.
template <class Run>
SeedSpread centralSlabSpreadOfRuns(const std::vector<Run>& runs) {
  std::vector<const DoseGrid*> doses, sigmas;
  for (const Run& r : runs) doses.push_back(r.dose.get()), sigmas.push_back(r.sd.get());
  return centralSlabSpread(doses, sigmas);
}

template <class Run>
SeedSpread centralSlabTotalSpreadOfRuns(const std::vector<Run>& runs) {
  std::vector<const DoseGrid*> doses;
  std::vector<const float*> totalSigmas;
  for (const Run& r : runs) doses.push_back(r.dose.get()), totalSigmas.push_back(r.totalSd.data());
  return centralSlabTotalSpread(doses, totalSigmas);
}

// Whether the ratio lies strictly between `low` and `high`, pooled over more
// than `cells` cells.
inline testing::AssertionResult spreadWithin(const SeedSpread& spread, int cells, double low, double high) {
  if (spread.cells > cells && spread.ratio > low && spread.ratio < high) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "ratio " << spread.ratio << " over " << spread.cells << " cells, wanted " << low
                                     << ".." << high << " over more than " << cells;
}

// One region's total over seeds: the mean, the root of the mean reported
// variance, and the ratio of the spread over seeds to it (NaN when a run has
// no reported sigma).
struct RegionSpread {
  double mean = 0, reported = 0, ratio = 0;
};

inline RegionSpread regionTotalSpread(const std::vector<RegionTable>& runs, int region) {
  const double seeds = static_cast<double>(runs.size());
  RegionSpread result;
  for (const RegionTable& r : runs) result.mean += r[region].total.value / seeds;
  double spread = 0, reported = 0;
  for (const RegionTable& r : runs) {
    if (!r[region].total.sd) return {result.mean, NAN, NAN};
    spread += std::pow(r[region].total.value - result.mean, 2) / (seeds - 1);
    reported += std::pow(*r[region].total.sd, 2) / seeds;
  }
  result.reported = std::sqrt(reported);
  result.ratio = std::sqrt(spread / reported);
  return result;
}
