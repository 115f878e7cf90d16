#include "parallel_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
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

void runUnit(const RunInputs& in, uint64_t seed, const BatchSpan& span, int64_t unit, BatchGrid& grid,
             std::atomic<int64_t>& done) {
  if (in.estimator == Estimator::TrackLength && !in.electron)
    throw std::invalid_argument("the track-length estimator needs the mean electron energy table");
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
// first of their units to end, removed once in the moments.
class OpenBatches {
 public:
  OpenBatches(UnitRange units) : units_(units) {}

  OpenBatch& at(int64_t batch) {
    const std::lock_guard<std::mutex> lock(lock_);
    std::unique_ptr<OpenBatch>& open = open_[batch];
    if (!open) {
      open = std::make_unique<OpenBatch>();
      const int64_t first = std::max(units_.first, batch * kFocusPositions);
      const int64_t last = std::min(units_.last, (batch + 1) * kFocusPositions);
      open->unitsLeft = static_cast<int>(last - first);
    }
    return *open;
  }
  void close(int64_t batch) {
    const std::lock_guard<std::mutex> lock(lock_);
    open_.erase(batch);
  }

 private:
  UnitRange units_;
  std::mutex lock_;
  std::map<int64_t, std::unique_ptr<OpenBatch>> open_;
};

}  // namespace

void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const BatchSpan& span,
               DoseMoments& moments, std::atomic<int64_t>& done, const std::function<void()>& onWait,
               double waitSeconds) {
  const int64_t allUnits = span.units();
  const UnitRange units = unitsOfProcess(group.rank, group.size, allUnits);
  OpenBatches open(units);

  // The cells are added in ranges, each under its own lock, every thread
  // starting at a different range, so that threads completing batches at the
  // same time add them side by side instead of in turn.
  constexpr int kRanges = 32;
  std::mutex rangeLocks[kRanges];
  std::mutex merging;
  // A complete batch into the moments. Its region figures come from its
  // integer sums, so they are the same on whichever process completes it.
  auto complete = [&](const BatchSums& batch, int worker) {
    for (int k = 0; k < kRanges; ++k) {
      const int range = (k + worker) % kRanges;
      const std::lock_guard<std::mutex> lock(rangeLocks[range]);
      moments.addCells(batch, kDosePlaneCells * range / kRanges, kDosePlaneCells * (range + 1) / kRanges);
    }
    std::array<double, kRegionFigures> figures{};
    if (inputs.regions) figures = regionFigures(*inputs.regions, batch);
    const std::lock_guard<std::mutex> lock(merging);
    moments.addReference(batch.kerma);
    if (inputs.regions) moments.addRegions(figures, batch.kerma);
  };

  std::atomic<int64_t> next{units.first};
  // Workers still running; the calling thread waits for the last to end.
  int running = 0;
  std::mutex ending;
  std::condition_variable ended;
  std::exception_ptr failure;
  auto work = [&](int worker) {
    try {
      auto grid = std::make_unique<BatchGrid>();
      for (int64_t unit; (unit = next.fetch_add(1)) < units.last;) {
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
          complete(b.sums, worker);
          open.close(batch);
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(merging);
      if (!failure) failure = std::current_exception();
      next = units.last;
    }
    const std::lock_guard<std::mutex> lock(ending);
    if (--running == 0) ended.notify_all();
  };

  const int threads = share.threads < 1 ? 1 : share.threads;
  std::vector<std::thread> workers;
  running = threads;  // before any worker can end
  for (int t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work, t);
    } catch (...) {
      // The system refused a thread: the ones started stop after their unit
      // and the failure is reported like theirs.
      {
        const std::lock_guard<std::mutex> lock(merging);
        if (!failure) failure = std::current_exception();
        next = units.last;
      }
      const std::lock_guard<std::mutex> lock(ending);
      running -= threads - t;
      break;
    }
  }
  {
    const auto tick = std::chrono::duration<double>(waitSeconds);
    std::unique_lock<std::mutex> lock(ending);
    while (!ended.wait_for(lock, tick, [&] { return running == 0; }))
      if (onWait) {
        lock.unlock();
        onWait();
        lock.lock();
      }
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);

  // The batches shared with other processes, in increasing order on every
  // process: each holder but the last hands its part to the last, which
  // completes the batch. Only the batches about the ends of this process's
  // range can be shared with it; a holder without units of its own (more
  // processes than units) hands over empty sums.
  const int64_t firstBatch = batchOfUnit(std::max<int64_t>(units.first - 1, 0));
  const int64_t lastBatch = batchOfUnit(std::min(std::max(units.last - 1, units.first), allUnits - 1));
  for (int64_t batch = firstBatch; batch <= lastBatch; ++batch) {
    const BatchHolders holders = holdersOfBatch(batch, group.size, allUnits);
    if (!holders.shared() || !holders.holds(group.rank)) continue;
    BatchSums& mine = open.at(batch).sums;
    group.addBatchParts(mine, batch, holders.first, holders.last);
    if (group.rank == holders.last) complete(mine, 0);
    open.close(batch);
  }
}

DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait, double waitSeconds, const ProcessGroup& group) {
  DoseMoments moments(planesFor(inputs));
  tallySpan(inputs, share, group, BatchSpan{}, moments, done, onWait, waitSeconds);
  return moments;
}
