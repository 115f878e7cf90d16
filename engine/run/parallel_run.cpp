#include "parallel_run.h"

#include <chrono>
#include <condition_variable>
#include <exception>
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

// The batches of this process and how many of their units are still to run.
struct OpenBatch {
  std::mutex lock;
  int unitsLeft = 0;
};

}  // namespace

void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const RoundSpan& span,
               KeptBatches* kept, DoseMoments& moments, std::atomic<int64_t>& done, const std::function<void()>& onWait,
               double waitSeconds) {
  const UnitRange units = unitsOfProcess(group.rank, group.size);
  KeptBatches transient;
  KeptBatches& sums = kept ? *kept : transient;
  std::array<OpenBatch, kBatches> open;
  for (int unit = units.first; unit < units.last; ++unit) ++open[batchOfUnit(unit)].unitsLeft;

  // The cells are added in ranges, each under its own lock, every thread
  // starting at a different range, so that threads completing batches at the
  // same time add them side by side instead of in turn.
  constexpr int kRanges = 32;
  std::mutex rangeLocks[kRanges];
  std::mutex merging;
  // A complete batch into the moments. Its region figures come from its
  // integer sums, so they are the same on whichever process completes it.
  auto complete = [&](const BatchSums& batch, int worker, std::unique_ptr<double[]>& raw) {
    for (int k = 0; k < kRanges; ++k) {
      const int range = (k + worker) % kRanges;
      const std::lock_guard<std::mutex> lock(rangeLocks[range]);
      moments.addCells(batch, kDosePlaneCells * range / kRanges, kDosePlaneCells * (range + 1) / kRanges);
    }
    std::array<double, kRegionFigures> figures{};
    if (inputs.regions) {
      if (!raw) raw.reset(new double[kDoseCells]);
      rawValues(batch, raw.get());
      figures = regionFigures(*inputs.regions, raw.get());
    }
    const std::lock_guard<std::mutex> lock(merging);
    moments.addReference(batch.kerma);
    if (inputs.regions) moments.addRegions(figures, batch.kerma);
  };

  std::atomic<int> next{units.first};
  // Workers still running; the calling thread waits for the last to end.
  int running = 0;
  std::mutex ending;
  std::condition_variable ended;
  std::exception_ptr failure;
  auto work = [&](int worker) {
    try {
      auto grid = std::make_unique<BatchGrid>();
      std::unique_ptr<double[]> raw;
      for (int unit; (unit = next.fetch_add(1)) < units.last;) {
        const int batch = batchOfUnit(unit);
        runUnitRound(inputs, share.seed, unit, span, *grid, done);
        bool last = false;
        {
          OpenBatch& b = open[batch];
          const std::lock_guard<std::mutex> lock(b.lock);
          if (!sums.totals[batch]) sums.totals[batch] = std::make_unique<BatchSums>();
          addUnit(*grid, *sums.totals[batch]);
          last = --b.unitsLeft == 0;
        }
        // A batch of this process alone is complete with its last unit here;
        // a shared one waits for the other processes' parts.
        if (last && !holdersOfBatch(batch, group.size).shared()) {
          complete(*sums.totals[batch], worker, raw);
          if (!kept) sums.totals[batch].reset();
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
  // completes the batch. A holder without units of its own (more processes
  // than units) hands over empty sums.
  std::unique_ptr<double[]> raw;
  for (int batch = 0; batch < kBatches; ++batch) {
    const BatchHolders holders = holdersOfBatch(batch, group.size);
    if (!holders.shared() || !holders.holds(group.rank)) continue;
    if (!sums.totals[batch]) sums.totals[batch] = std::make_unique<BatchSums>();
    BatchSums& mine = *sums.totals[batch];
    if (group.rank == holders.last) {
      // Kept sums stay this process's part; the whole batch is a copy.
      std::unique_ptr<BatchSums> whole = kept ? std::make_unique<BatchSums>(mine) : nullptr;
      BatchSums& target = whole ? *whole : mine;
      group.addBatchParts(target, batch, holders.first, holders.last);
      complete(target, 0, raw);
    } else {
      group.addBatchParts(mine, batch, holders.first, holders.last);
    }
    if (!kept) sums.totals[batch].reset();
  }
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
