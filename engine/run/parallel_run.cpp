#include "parallel_run.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "philox_stream.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "target_rounds.h"
#include "thread_pool.h"
#include "transport.h"

namespace {

// The stratum index that staggers the batches' remainders.
int stratumOf(int part, int bin) { return (part - 1) * (kSpectrumBins + 1) + bin; }

// The histories a batch adds to a stratum of `histories` in round `span`: its
// share of the stratum's count after the round less its share before, so
// that after every round each batch holds an equal share (up to one history)
// of every stratum.
int64_t historiesOfRound(int64_t histories, int batch, int stratum, const RoundSpan& span) {
  return historiesOfBatch(stratumHistoriesAt(histories, span.to, span.ceiling), batch, stratum) -
         historiesOfBatch(stratumHistoriesAt(histories, span.from, span.ceiling), batch, stratum);
}

}  // namespace

int64_t historiesOfBatchRun(const RunConditions& conditions, int batch) {
  return historiesOfBatchRound(conditions, batch, wholeRun(conditions));
}

RoundSpan wholeRun(const RunConditions& conditions) {
  const int64_t ceiling = historiesOfRun(conditions);
  return {0, 0, ceiling, ceiling};
}

int64_t historiesOfBatchRound(const RunConditions& conditions, int batch, const RoundSpan& span) {
  int64_t total = 0;
  forEachUnit(conditions, [&](int part, int bin, int64_t histories) {
    total += historiesOfRound(histories, batch, stratumOf(part, bin), span);
  });
  return total;
}

int64_t historiesOfUnitsRound(const RunConditions& conditions, UnitRange units, const RoundSpan& span) {
  int64_t total = 0;
  for (int unit = units.first; unit < units.last; ++unit) {
    const int batch = batchOfUnit(unit), part = partOfUnit(unit);
    forEachBin(conditions, [&](int bin, int64_t histories) {
      total += historiesOfRound(histories, batch, stratumOf(part, bin), span);
    });
  }
  return total;
}

void runUnitRound(const RunInputs& in, uint64_t seed, int unit, const RoundSpan& span, BatchGrid& grid,
                  std::atomic<int64_t>& done) {
  if (in.estimator == Estimator::TrackLength && !in.electron)
    throw std::invalid_argument("the track-length estimator needs the mean electron energy table");
  const int batch = batchOfUnit(unit), part = partOfUnit(unit);
  AttenuationCache cache(in.tables, in.phantom);
  const uint32_t streamBatch = static_cast<uint32_t>(batch) + static_cast<uint32_t>(kBatches) * span.round;
  const FocusPosition focus = placeFocus(in.conditions.focusDistance, part);
  forEachBin(in.conditions, [&](int bin, int64_t histories) {
    const int64_t n = historiesOfRound(histories, batch, stratumOf(part, bin), span);
    if (n <= 0) return;
    PhiloxStream random = philoxStream(seed, part, bin, streamBatch);
    DoseTally& chunk = grid.chunk;
    runInChunks(grid, n, [&](int64_t pieces) {
      if (in.estimator == Estimator::TrackLength)
        runTrackLengthHistories(in.conditions, in.tables, in.phantom, *in.electron, cache, focus, bin, pieces, random,
                                chunk, chunk, !in.computedPrimary);
      else
        runHistories(in.conditions, in.tables, in.phantom, cache, focus, bin, pieces, random, chunk, chunk,
                     !in.computedPrimary);
      done.fetch_add(pieces, std::memory_order_relaxed);
    });
  });
}

void runBatch(const RunInputs& in, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done) {
  runBatchRound(in, seed, batch, wholeRun(in.conditions), grid, done);
}

void runBatchRound(const RunInputs& in, uint64_t seed, int batch, const RoundSpan& span, BatchGrid& grid,
                   std::atomic<int64_t>& done) {
  for (int part = 1; part <= kFocusPositions; ++part) {
    runUnitRound(in, seed, batch * kFocusPositions + part - 1, span, grid, done);
    grid.flush();
  }
}

namespace {

// Adds complete batches to the moments, from any worker at once.
class BatchCompletion {
 public:
  BatchCompletion(const RunInputs& inputs, DoseMoments& moments) : inputs_(inputs), moments_(moments) {}

  // A complete batch into the moments. Its region figures come from its
  // integer sums, so they are the same on whichever process completes it;
  // `raw` is the worker's buffer for its raw values.
  void complete(const BatchSums& batch, int worker, std::unique_ptr<double[]>& raw) {
    for (int k = 0; k < kRanges; ++k) {
      const int range = (k + worker) % kRanges;
      const std::lock_guard<std::mutex> lock(rangeLocks_[range]);
      moments_.addCells(batch, kDosePlaneCells * range / kRanges, kDosePlaneCells * (range + 1) / kRanges);
    }
    std::array<double, kRegionFigures> figures{};
    if (inputs_.regions) {
      if (!raw) raw.reset(new double[kDoseCells]);
      rawValues(batch, raw.get());
      figures = regionFigures(*inputs_.regions, raw.get());
    }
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

// A batch of this process and how many of its units here are still to run.
struct OpenBatch {
  std::mutex lock;
  int unitsLeft = 0;
};

// What a worker keeps from one unit to the next.
struct UnitWorker {
  std::unique_ptr<BatchGrid> grid;
  std::unique_ptr<double[]> raw;  // a complete batch's raw values
};

// Runs round `span` of this process's work units on its threads, each unit's
// totals added into its batch's sums; a batch of this process alone goes into
// the moments as its last unit ends (its sums dropped then unless kept).
void runUnitsOfProcess(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group,
                       const RoundSpan& span, KeptBatches& sums, bool keep, BatchCompletion& completion,
                       std::atomic<int64_t>& done, const std::function<void()>& onWait, double waitSeconds) {
  const UnitRange units = unitsOfProcess(group.rank, group.size);
  std::array<OpenBatch, kBatches> open;
  for (int unit = units.first; unit < units.last; ++unit) ++open[batchOfUnit(unit)].unitsLeft;
  std::vector<UnitWorker> workers(static_cast<size_t>(std::max(share.threads, 1)));
  const PoolSettings pool{share.threads, share.startThread, onWait, waitSeconds};
  parallelFor(
      units.first, units.last, pool,
      [&](int unit, int worker) {
        UnitWorker& mine = workers[static_cast<size_t>(worker)];
        if (!mine.grid) mine.grid = std::make_unique<BatchGrid>();
        const int batch = batchOfUnit(unit);
        runUnitRound(inputs, share.seed, unit, span, *mine.grid, done);
        bool last = false;
        {
          OpenBatch& b = open[batch];
          const std::lock_guard<std::mutex> lock(b.lock);
          if (!sums.totals[batch]) sums.totals[batch] = std::make_unique<BatchSums>();
          addUnit(*mine.grid, *sums.totals[batch]);
          last = --b.unitsLeft == 0;
        }
        // A batch of this process alone is complete with its last unit here; a
        // shared one waits for the other processes' parts.
        if (last && !holdersOfBatch(batch, group.size).shared()) {
          completion.complete(*sums.totals[batch], worker, mine.raw);
          if (!keep) sums.totals[batch].reset();
        }
      },
      // A worker's grid goes as soon as it has no unit left, not after the
      // slowest worker.
      [&](int worker) { workers[static_cast<size_t>(worker)] = {}; });
}

// The batches shared with other processes, in increasing order on every
// process: each holder but the last hands its part to the last, which
// completes the batch. A holder without units of its own (more processes than
// units) hands over empty sums.
void completeSharedBatches(const ProcessGroup& group, KeptBatches& sums, bool keep, BatchCompletion& completion) {
  std::unique_ptr<double[]> raw;
  for (int batch = 0; batch < kBatches; ++batch) {
    const BatchHolders holders = holdersOfBatch(batch, group.size);
    if (!holders.shared() || !holders.holds(group.rank)) continue;
    if (!sums.totals[batch]) sums.totals[batch] = std::make_unique<BatchSums>();
    BatchSums& mine = *sums.totals[batch];
    if (group.rank == holders.last) {
      // Kept sums stay this process's part; the whole batch is a copy.
      std::unique_ptr<BatchSums> whole = keep ? std::make_unique<BatchSums>(mine) : nullptr;
      BatchSums& target = whole ? *whole : mine;
      group.addBatchParts(target, batch, holders.first, holders.last);
      completion.complete(target, 0, raw);
    } else {
      group.addBatchParts(mine, batch, holders.first, holders.last);
    }
    if (!keep) sums.totals[batch].reset();
  }
}

}  // namespace

void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const RoundSpan& span,
               KeptBatches* kept, DoseMoments& moments, std::atomic<int64_t>& done, const std::function<void()>& onWait,
               double waitSeconds) {
  KeptBatches transient;
  KeptBatches& sums = kept ? *kept : transient;
  BatchCompletion completion(inputs, moments);
  runUnitsOfProcess(inputs, share, group, span, sums, kept != nullptr, completion, done, onWait, waitSeconds);
  completeSharedBatches(group, sums, kept != nullptr, completion);
}

DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait, double waitSeconds, const ProcessGroup& group) {
  DoseMoments moments;
  tallySpan(inputs, share, group, wholeRun(inputs.conditions), nullptr, moments, done, onWait, waitSeconds);
  return moments;
}

DoseMoments runRound(const RunInputs& inputs, const BatchShare& share, const RoundSpan& span, KeptBatches& kept,
                     std::atomic<int64_t>& done, const std::function<void()>& onWait, double waitSeconds,
                     const ProcessGroup& group) {
  DoseMoments moments;
  tallySpan(inputs, share, group, span, &kept, moments, done, onWait, waitSeconds);
  return moments;
}
