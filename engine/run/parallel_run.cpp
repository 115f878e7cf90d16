#include "parallel_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "philox_stream.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "target_rounds.h"
#include "transport.h"

namespace {

// The stratum index that staggers the batches' remainders.
int stratumOf(int part, int bin) { return (part - 1) * (kSpectrumBins + 1) + bin; }

// The histories batch `batch` of the span runs of a stratum of `histories`.
int64_t historiesOfStratum(int64_t histories, const BatchSpan& span, int64_t batch, int stratum) {
  const int64_t group = span.first + batch / kBatches;
  return historiesOfBatch(historiesOfGroup(histories, group, span.groups), static_cast<int>(batch % kBatches),
                          stratum);
}

}  // namespace

int64_t historiesOfGroup(int64_t histories, int64_t group, int64_t groups) {
  return stratumHistoriesAt(histories, group + 1, groups) - stratumHistoriesAt(histories, group, groups);
}

int64_t historiesOfSpanBatch(const RunConditions& conditions, const BatchSpan& span, int64_t batch) {
  int64_t total = 0;
  forEachUnit(conditions, [&](int part, int bin, int64_t histories) {
    total += historiesOfStratum(histories, span, batch, stratumOf(part, bin));
  });
  return total;
}

int64_t historiesOfBatchRun(const RunConditions& conditions, int batch) {
  return historiesOfSpanBatch(conditions, BatchSpan{}, batch);
}

int64_t historiesOfUnits(const RunConditions& conditions, const BatchSpan& span, UnitRange units) {
  int64_t total = 0;
  // The histories of a bin are the same in every position: a whole batch
  // at a time where the range holds all its units.
  for (int64_t unit = units.first; unit < units.last; ++unit) {
    const int64_t batch = batchOfUnit(unit);
    const int part = partOfUnit(unit);
    forEachBin(conditions, [&](int bin, int64_t histories) {
      total += historiesOfStratum(histories, span, batch, stratumOf(part, bin));
    });
  }
  return total;
}

namespace {

// Units of fewer histories than this run with marks (MarkedChunk): below it,
// marking every cell written costs less than reading the whole chunk once
// (about 0.3 ms). Measured on the adult 120 kV run, 2 threads, every unit
// marked against none: 0.98 of the CPU time at 1,000 histories a unit, 1.036
// at 4,000; 2,000 histories take 0.47 of the time.
constexpr int64_t kMarkedUnitHistories = 2048;
static_assert(kMarkedUnitHistories <= kChunkHistories, "a marking unit never adds its chunk to the totals");

// Runs the unit's histories of every bin into `dose` (the grid's chunk, or
// the chunk with marks), the in-air reference into the chunk.
template <class Dose>
void runUnitBins(const RunInputs& in, uint64_t seed, const BatchSpan& span, int64_t unit, BatchGrid& grid,
                 Dose& dose, std::atomic<int64_t>& done) {
  const int64_t batch = batchOfUnit(unit);
  const int part = partOfUnit(unit);
  AttenuationCache cache(in.tables, in.phantom);
  const int64_t group = span.first + batch / kBatches;
  const uint32_t streamBatch = static_cast<uint32_t>(batch % kBatches + kBatches * group);
  const FocusPosition focus = placeFocus(in.conditions.focusDistance, part);
  forEachBin(in.conditions, [&](int bin, int64_t histories) {
    const int64_t n = historiesOfStratum(histories, span, batch, stratumOf(part, bin));
    if (n <= 0) return;
    PhiloxStream random = philoxStream(seed, part, bin, streamBatch);
    DoseTally& air = grid.chunk;
    runInChunks(grid, n, [&](int64_t pieces) {
      if (in.estimator == Estimator::TrackLength)
        runTrackLengthHistories(in.conditions, in.tables, in.phantom, *in.electron, cache, focus, bin, pieces, random,
                                dose, air, !in.computedPrimary);
      else
        runHistories(in.conditions, in.tables, in.phantom, cache, focus, bin, pieces, random, dose, air,
                     !in.computedPrimary);
      done.fetch_add(pieces, std::memory_order_relaxed);
    });
  });
}

}  // namespace

void runUnit(const RunInputs& in, uint64_t seed, const BatchSpan& span, int64_t unit, BatchGrid& grid,
             std::atomic<int64_t>& done) {
  if (in.estimator == Estimator::TrackLength && !in.electron)
    throw std::invalid_argument("the track-length estimator needs the mean electron energy table");
  // A unit of few histories marks what it writes, unless the chunk already
  // holds cells that it did not mark.
  const bool clean = grid.chunkHistories == 0 && !grid.flushed;
  if (clean && historiesOfUnits(in.conditions, span, {unit, unit + 1}) < kMarkedUnitHistories) {
    grid.marking = true;
    MarkedChunk marked{grid};
    runUnitBins(in, seed, span, unit, grid, marked, done);
  } else {
    grid.marking = false;
    runUnitBins(in, seed, span, unit, grid, grid.chunk, done);
  }
}

void runBatch(const RunInputs& in, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done) {
  for (int part = 1; part <= kFocusPositions; ++part) {
    runUnit(in, seed, BatchSpan{}, int64_t{batch} * kFocusPositions + part - 1, grid, done);
    grid.flush();
  }
}

namespace {

// A batch of this process that a unit has started and that is not yet in
// the moments: its sums so far and how many of its units here are still to
// run.
struct OpenBatch {
  std::mutex lock;
  BatchSums sums;
  int unitsLeft = 0;
};

// The batches being worked on, by their index in the span. Created by the
// first of their units to end, removed once in the moments; the sums of a
// removed batch are cleared and serve the next one, so that a run allocates
// as many as it holds open at once.
class OpenBatches {
 public:
  OpenBatches(UnitRange units) : units_(units) {}

  OpenBatch& at(int64_t batch) {
    const std::lock_guard<std::mutex> lock(lock_);
    std::unique_ptr<OpenBatch>& open = open_[batch];
    if (!open) {
      if (spare_.empty()) {
        open = std::make_unique<OpenBatch>();
      } else {
        open = std::move(spare_.back());
        spare_.pop_back();
      }
      const int64_t first = std::max(units_.first, batch * kFocusPositions);
      const int64_t last = std::min(units_.last, (batch + 1) * kFocusPositions);
      open->unitsLeft = static_cast<int>(last - first);
    }
    return *open;
  }
  void close(int64_t batch) {
    std::unique_ptr<OpenBatch> closed;
    {
      const std::lock_guard<std::mutex> lock(lock_);
      const auto found = open_.find(batch);
      if (found == open_.end()) return;
      closed = std::move(found->second);
      open_.erase(found);
    }
    closed->sums.clear();  // outside the lock: other workers go on
    const std::lock_guard<std::mutex> lock(lock_);
    spare_.push_back(std::move(closed));
  }

 private:
  UnitRange units_;
  std::mutex lock_;
  std::map<int64_t, std::unique_ptr<OpenBatch>> open_;
  std::vector<std::unique_ptr<OpenBatch>> spare_;
};

// Adds complete batches to the moments, from any worker at once.
class BatchCompletion {
 public:
  BatchCompletion(const RunInputs& inputs, DoseMoments& moments) : inputs_(inputs), moments_(moments) {}

  // A complete batch into the moments. Its region figures come from its
  // integer sums, so they are the same on whichever process completes it.
  void complete(const BatchSums& batch, int worker) {
    for (int k = 0; k < kRanges; ++k) {
      const int range = (k + worker) % kRanges;
      const std::lock_guard<std::mutex> lock(rangeLocks_[range]);
      moments_.addCells(batch, kDosePlaneCells * range / kRanges, kDosePlaneCells * (range + 1) / kRanges);
    }
    std::array<double, kRegionFigures> figures{};
    if (inputs_.regions) figures = regionFigures(*inputs_.regions, batch);
    const std::lock_guard<std::mutex> lock(merging_);
    moments_.addReference(batch.kerma);
    if (inputs_.regions) moments_.addRegions(figures, batch.kerma);
  }

 private:
  // The cells are added in ranges, each under its own lock, every worker
  // starting at a different range, so that workers completing batches at the
  // same time add them side by side instead of in turn.
  static constexpr int kRanges = 32;
  const RunInputs& inputs_;
  DoseMoments& moments_;
  std::mutex rangeLocks_[kRanges];
  std::mutex merging_;
};

// Runs this process's work units of `span` on its threads, each unit's totals
// added into its batch's sums; a batch of this process alone goes into the
// moments as its last unit ends, and its sums go with it.
void runUnitsOfProcess(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group,
                       const BatchSpan& span, OpenBatches& open, BatchCompletion& completion,
                       std::atomic<int64_t>& done, const std::function<void()>& onWait, double waitSeconds) {
  const int64_t allUnits = span.units();
  const UnitRange units = unitsOfProcess(group.rank, group.size, allUnits);
  std::vector<std::unique_ptr<BatchGrid>> grids(static_cast<size_t>(std::max(share.threads, 1)));
  const PoolSettings pool{share.threads, share.startThread, onWait, waitSeconds};
  parallelFor(
      units.first, units.last, pool,
      [&](int64_t unit, int worker) {
        if (share.stop && share.stop->load(std::memory_order_relaxed))
          throw RunStopped("the console was closed during the run, so nothing is written or replaced");
        std::unique_ptr<BatchGrid>& grid = grids[static_cast<size_t>(worker)];
        if (!grid) grid = std::make_unique<BatchGrid>();
        const int64_t batch = batchOfUnit(unit);
        runUnit(inputs, share.seed, span, unit, *grid, done);
        OpenBatch& b = open.at(batch);
        bool last = false;
        {
          const std::lock_guard<std::mutex> lock(b.lock);
          addUnit(*grid, b.sums);
          last = --b.unitsLeft == 0;
        }
        // A batch of this process alone is complete with its last unit here;
        // a shared one waits for the other processes' parts.
        if (last && !holdersOfBatch(batch, group.size, allUnits).shared()) {
          completion.complete(b.sums, worker);
          open.close(batch);
        }
      },
      // A worker's grid goes as soon as it has no unit left, not after the
      // slowest worker.
      [&](int worker) { grids[static_cast<size_t>(worker)].reset(); });
}

// The batches shared with other processes, in increasing order on every
// process: each holder but the last hands its part to the last, which
// completes the batch. Only the batches about the ends of this process's
// range can be shared with it; a holder without units of its own (more
// processes than units) hands over empty sums.
void completeSharedBatches(const ProcessGroup& group, const BatchSpan& span, OpenBatches& open,
                           BatchCompletion& completion) {
  const int64_t allUnits = span.units();
  const UnitRange units = unitsOfProcess(group.rank, group.size, allUnits);
  const int64_t firstBatch = batchOfUnit(std::max<int64_t>(units.first - 1, 0));
  const int64_t lastBatch = batchOfUnit(std::min(std::max(units.last - 1, units.first), allUnits - 1));
  for (int64_t batch = firstBatch; batch <= lastBatch; ++batch) {
    const BatchHolders holders = holdersOfBatch(batch, group.size, allUnits);
    if (!holders.shared() || !holders.holds(group.rank)) continue;
    BatchSums& mine = open.at(batch).sums;
    group.addBatchParts(mine, batch, holders.first, holders.last);
    if (group.rank == holders.last) completion.complete(mine, 0);
    open.close(batch);
  }
}

}  // namespace

void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const BatchSpan& span,
               DoseMoments& moments, std::atomic<int64_t>& done, const std::function<void()>& onWait,
               double waitSeconds) {
  OpenBatches open(unitsOfProcess(group.rank, group.size, span.units()));
  BatchCompletion completion(inputs, moments);
  runUnitsOfProcess(inputs, share, group, span, open, completion, done, onWait, waitSeconds);
  completeSharedBatches(group, span, open, completion);
}

DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait, double waitSeconds, const ProcessGroup& group) {
  DoseMoments moments(planesFor(inputs));
  tallySpan(inputs, share, group, BatchSpan{}, moments, done, onWait, waitSeconds);
  return moments;
}
