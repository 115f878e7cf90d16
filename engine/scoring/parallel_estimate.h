#pragma once
// The parallel mode's estimate: the one step from the batches' sums and the
// parts computed rather than tallied to the normalised dose, the standard
// uncertainty of every value and of every cell's total dose, the region
// table; and the run's uncertainty measure (the mean relative 1 sigma of the
// total dose over the centre region's cells).
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "batch_tally.h"
#include "dose_grid.h"
#include "run_inputs.h"
#include "thread_pool.h"
#include "regions.h"

// The uncertainty measure as the run record names it.
inline constexpr std::string_view kUncertaintyMeasure =
    "mean relative 1-sigma of the total dose over the centre region's cells";

struct ParallelEstimate {
  std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
  std::unique_ptr<DoseGrid> uncertainty = std::make_unique<DoseGrid>();       // primary and scattered, 1 sigma
  std::vector<float> totalUncertainty = std::vector<float>(kDosePlaneCells);  // file order of the first block
  bool referenceIsPositive = false;  // false: no ray reached the rotation centre, every value is 0
  double reference = 0;              // the in-air reference divided by (raw unit; referenceTotal)
  RegionTable regions{};             // when the estimate was asked for them

  // Whether every value is a finite number (the files hold nothing else).
  bool finite() const;
};

// Dose and uncertainties from the moments and the computed parts
// (estimateDose, on the threads of `pool`), and with `regions` the region
// table (estimateRegions).
ParallelEstimate estimateFromMoments(const DoseMoments& moments, const ComputedParts& computed = {},
                                     const RegionCells* regions = nullptr, const PoolSettings& pool = {});

// The mean over the centre region's cells (iz 1..10, the region table's
// cells) of sigma_total / total, in per cent, from the normalised values
// before the files round them to four digits; cells without dose are left
// out, and when no centre cell holds dose the measure is infinite.
double centreRelativeUncertainty(const ParallelEstimate& estimate, const RegionCells& regions);

// The mean over the centre region's cells (as centreRelativeUncertainty takes
// them) of a computed primary dose's quadrature error relative to its value,
// as a fraction; 0 where no centre cell holds primary dose.
double centrePrimaryRelativeError(const PrimaryQuadrature& primary, const RegionCells& regions);

// The in-air reference and the primary dose that `inputs` ask to be
// computed rather than tallied, for a run whose every stratum of `planned`
// histories has run historiesAt(planned) of them, on `threads` threads
// started by `startThread`.
ComputedParts computeExpectedParts(const RunInputs& inputs, const std::function<int64_t(int64_t)>& historiesAt,
                                   int threads, const ThreadStarter& startThread = {});

// The computed parts of a run `factor` times as long, every stratum grown in
// proportion: the expected values and their absolute errors scaled, the
// relative errors as they are.
ComputedParts scaledParts(const ComputedParts& parts, double factor);
