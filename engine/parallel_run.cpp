#include "parallel_run.h"

#include <chrono>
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

void runBatch(const RunInputs& in, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done) {
  runBatchRound(in, seed, batch, wholeRun(in.conditions), grid, done);
}

void runBatchRound(const RunInputs& in, uint64_t seed, int batch, const RoundSpan& span, BatchGrid& grid,
                   std::atomic<int64_t>& done) {
  if (in.estimator == Estimator::TrackLength && !in.electron)
    throw std::invalid_argument("the track-length estimator needs the mean electron energy table");
  AttenuationCache cache(in.tables, in.phantom);
  const uint32_t streamBatch = static_cast<uint32_t>(batch) + static_cast<uint32_t>(kBatches) * span.round;
  forEachUnit(in.conditions, [&](int part, int bin, int64_t histories) {
    const int64_t n = historiesOfRound(histories, batch, stratumOf(part, bin), span);
    if (n <= 0) return;
    const FocusPosition focus = placeFocus(in.conditions.focusDistance, part);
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
  grid.flush();
}

namespace {

// Runs `span` of this process's batches; each batch starts from its totals in
// `kept` when given (and leaves its new totals there), from nothing otherwise.
DoseMoments runSpan(const RunInputs& inputs, const BatchShare& share, const RoundSpan& span, KeptBatches* kept,
                    std::atomic<int64_t>& done, const std::function<void()>& onWait, double waitSeconds) {
  std::vector<int> batches;
  for (int b = share.rank; b < kBatches; b += share.processes) batches.push_back(b);
  DoseMoments moments;
  // The cells are added in ranges, each under its own lock, every thread
  // starting at a different range, so that threads finishing batches at the
  // same time add them side by side instead of in turn.
  constexpr int kRanges = 32;
  std::mutex rangeLocks[kRanges];
  std::mutex merging;
  std::atomic<size_t> next{0};
  std::atomic<int> running{0};
  std::exception_ptr failure;

  auto work = [&](int worker) {
    try {
      auto grid = std::make_unique<BatchGrid>();
      for (size_t i; (i = next.fetch_add(1)) < batches.size();) {
        const int batch = batches[i];
        if (kept && kept->totals[batch]) static_cast<BatchTotals&>(*grid) = *kept->totals[batch];
        runBatchRound(inputs, share.seed, batch, span, *grid, done);
        if (kept) {
          if (!kept->totals[batch]) kept->totals[batch] = std::make_unique<BatchTotals>();
          *kept->totals[batch] = *grid;
        }
        for (int k = 0; k < kRanges; ++k) {
          const int range = (k + worker) % kRanges;
          const std::lock_guard<std::mutex> lock(rangeLocks[range]);
          moments.addCells(*grid, kDosePlaneCells * range / kRanges, kDosePlaneCells * (range + 1) / kRanges);
        }
        std::array<double, kRegionFigures> figures{};
        if (inputs.regions) figures = regionFigures(*inputs.regions, &grid->value[0][0][0][0]);
        {
          const std::lock_guard<std::mutex> lock(merging);
          moments.addReference(*grid);
          if (inputs.regions) moments.addRegions(figures, *grid);
        }
        grid->clear();
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(merging);
      if (!failure) failure = std::current_exception();
      next = batches.size();
    }
    running.fetch_sub(1);
  };

  const int threads = share.threads < 1 ? 1 : share.threads;
  std::vector<std::thread> workers;
  running = threads;
  for (int t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work, t);
    } catch (...) {
      // The system refused a thread: the ones started stop after their batch
      // and the failure is reported like theirs.
      const std::lock_guard<std::mutex> lock(merging);
      if (!failure) failure = std::current_exception();
      next = batches.size();
      running.fetch_sub(threads - t);
      break;
    }
  }
  const auto tick = std::chrono::duration<double>(waitSeconds);
  auto last = std::chrono::steady_clock::now();
  while (running.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (onWait && std::chrono::steady_clock::now() - last >= tick) {
      last = std::chrono::steady_clock::now();
      onWait();
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return moments;
}

}  // namespace

DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait, double waitSeconds) {
  return runSpan(inputs, share, wholeRun(inputs.conditions), nullptr, done, onWait, waitSeconds);
}

DoseMoments runRound(const RunInputs& inputs, const BatchShare& share, const RoundSpan& span, KeptBatches& kept,
                     std::atomic<int64_t>& done, const std::function<void()>& onWait, double waitSeconds) {
  return runSpan(inputs, share, span, &kept, done, onWait, waitSeconds);
}
