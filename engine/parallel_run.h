#pragma once
// The parallel mode's histories: batches run on worker threads, each batch
// drawing from counter-based streams named by (position, bin, batch), so that
// the result does not depend on which thread or process ran which batch.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "batch_tally.h"
#include "electron_energy.h"
#include "estimator.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "run_conditions.h"

struct RunInputs {
  const RunConditions& conditions;
  const InteractionTables& tables;
  const PhantomMap& phantom;
  Estimator estimator = Estimator::Analog;
  const ElectronEnergyTable* electron = nullptr;  // needed by the track-length estimator
  const RegionCells* regions = nullptr;           // regions whose means get their own moments
  // Normalise by the in-air reference's expected value, computed for the
  // histories run, instead of the tallied one.
  bool computedReference = false;
  // The primary dose is computed (expectedPrimaryDose): histories score the
  // scattered dose only.
  bool computedPrimary = false;
};

// Which batches this process runs and how.
struct BatchShare {
  uint64_t seed = 1;
  int threads = 1;  // worker threads, >= 1
  int rank = 0;     // this process runs the batches b with b % processes == rank
  int processes = 1;
};

// The part of a run that one round adds: every stratum grows from its share
// at `from` planned histories to its share at `to` (stratumHistoriesAt, out of
// `ceiling`, the whole run's histories). Round r draws from the streams named
// by batch word b + kBatches r, so rounds never share numbers. A run of fixed
// size is the single round {0, 0, ceiling, ceiling}.
struct RoundSpan {
  int round = 0;
  int64_t from = 0, to = 0, ceiling = 0;
};

// The single round of the whole run of `conditions`.
RoundSpan wholeRun(const RunConditions& conditions);

// The totals of this process's batches, kept from one round to the next
// (null until a batch first runs).
struct KeptBatches {
  std::array<std::unique_ptr<BatchTotals>, kBatches> totals;
};

// The histories of the whole run that batch `batch` holds.
int64_t historiesOfBatchRun(const RunConditions& conditions, int batch);
// The histories that batch `batch` runs in round `span`.
int64_t historiesOfBatchRound(const RunConditions& conditions, int batch, const RoundSpan& span);

// Fills the totals of `grid` (which must be clear) with batch `batch` of the
// run: every position and bin in the order of forEachUnit, its share of
// histories from the stream philoxStream(seed, part, bin, batch), scored in
// chunks (runInChunks). `done` grows by the histories of each chunk as it
// finishes.
void runBatch(const RunInputs& inputs, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done);
// The same for the histories of one round: they are added to whatever
// `grid` holds.
void runBatchRound(const RunInputs& inputs, uint64_t seed, int batch, const RoundSpan& span, BatchGrid& grid,
                   std::atomic<int64_t>& done);

// Runs this process's batches on share.threads threads and returns their
// moments. `done` counts the histories finished; `onWait` is called on the
// calling thread about every `waitSeconds` while the workers run.
DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait = {}, double waitSeconds = 1.0);

// Runs round `span` of this process's batches on share.threads threads, each
// batch continuing from its totals in `kept` (which then hold the new
// totals), and returns the moments of the batches' totals after the round.
DoseMoments runRound(const RunInputs& inputs, const BatchShare& share, const RoundSpan& span, KeptBatches& kept,
                     std::atomic<int64_t>& done, const std::function<void()>& onWait = {}, double waitSeconds = 1.0);
