#pragma once
// The parallel mode's batches with the walk through the phantom map chosen by
// the benchmark: the exact mode's walk or the parametric one, on the engine's
// streams and strata, so that both run the same histories.
#include <memory>
#include <mutex>
#include <vector>

#include "batch_tally.h"
#include "parallel_run.h"
#include "philox_stream.h"
#include "regions.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "thread_pool.h"

namespace bench_batches {

// One batch as runBatch fills it, with the walk chosen here: every position
// and bin, the batch's share of the unit's histories (staggered by the same
// stratum index as the engine's), from the unit's own stream.
template <class Walk>
inline void runBatchWith(const RunInputs& in, uint64_t seed, int batch, BatchGrid& grid) {
  AttenuationCache cache(in.tables, in.phantom);
  forEachUnit(in.conditions, [&](int part, int bin, int64_t histories) {
    const int64_t n = historiesOfBatch(histories, batch, (part - 1) * (kSpectrumBins + 1) + bin);
    if (n <= 0) return;
    const FocusPosition focus = placeFocus(in.conditions.focusDistance, part);
    PhiloxStream random = philoxStream(seed, part, bin, static_cast<uint32_t>(batch));
    if (in.estimator == Estimator::TrackLength)
      runTrackLengthHistories<Walk>(in.conditions, in.tables, in.phantom, *in.electron, cache, focus, bin, n, random,
                                    grid, grid);
    else
      runHistories<Walk>(in.conditions, in.tables, in.phantom, cache, focus, bin, n, random, grid, grid);
  });
}

// All batches on `threads` threads, each batch added to the moments as it
// ends (the sums are exact integers, so the order does not matter).
template <class Walk>
inline DoseMoments runBatchesWith(const RunInputs& in, uint64_t seed, int threads) {
  DoseMoments moments;
  std::mutex adding;
  std::vector<std::unique_ptr<BatchGrid>> grids(static_cast<size_t>(threads > 1 ? threads : 1));
  parallelFor(0, kBatches, {threads}, [&](int b, int worker) {
    std::unique_ptr<BatchGrid>& grid = grids[static_cast<size_t>(worker)];
    if (!grid) grid = std::make_unique<BatchGrid>();
    grid->clear();
    runBatchWith<Walk>(in, seed, b, *grid);
    const auto figures = regionFigures(*in.regions, &grid->value[0][0][0][0]);
    const std::lock_guard<std::mutex> lock(adding);
    moments.addBatch(*grid);
    moments.addRegions(figures, *grid);
  });
  return moments;
}

}  // namespace bench_batches
