#pragma once
// The parallel mode's histories: work units (a batch's histories of one focus
// position) run on the worker threads of every process, each drawing from
// counter-based streams named by (position, bin, batch), so that the result
// does not depend on which thread or process ran which unit.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "batch_tally.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "process_group.h"
#include "run_conditions.h"
#include "run_inputs.h"
#include "thread_pool.h"
#include "work_units.h"

// How this process runs its work units.
struct BatchShare {
  uint64_t seed = 1;
  int threads = 1;                 // worker threads, >= 1
  ThreadStarter startThread = {};  // how they are started: std::thread when empty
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

// This process's part of every batch's integer sums, kept from one round to
// the next (null until a unit of the batch first runs here): all of a batch
// whose units are all this process's, the sums of its own units of a batch it
// shares with other processes.
struct KeptBatches {
  std::array<std::unique_ptr<BatchSums>, kBatches> totals;
};

// The histories of the whole run that batch `batch` holds.
int64_t historiesOfBatchRun(const RunConditions& conditions, int batch);
// The histories that batch `batch` runs in round `span`.
int64_t historiesOfBatchRound(const RunConditions& conditions, int batch, const RoundSpan& span);
// The histories that the work units `units` run in round `span`.
int64_t historiesOfUnitsRound(const RunConditions& conditions, UnitRange units, const RoundSpan& span);

// Adds work unit `unit` of round `span` to what `grid` holds: every bin of
// the unit's position in the order of forEachBin, its share of histories
// from the stream philoxStream(seed, part, bin, batch word), scored in chunks
// (runInChunks) that continue the grid's running chunk. `done` grows by the
// histories of each chunk as it finishes.
void runUnitRound(const RunInputs& inputs, uint64_t seed, int unit, const RoundSpan& span, BatchGrid& grid,
                  std::atomic<int64_t>& done);

// Fills the totals of `grid` (which must be clear) with batch `batch` of the
// run in double precision: its units one after another, each starting a
// fresh chunk.
void runBatch(const RunInputs& inputs, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done);
// The same for the histories of one round: they are added to whatever
// `grid` holds.
void runBatchRound(const RunInputs& inputs, uint64_t seed, int batch, const RoundSpan& span, BatchGrid& grid,
                   std::atomic<int64_t>& done);

// Runs round `span` of this process's work units (unitsOfProcess of the
// group's rank and size) on share.threads threads, each unit's quantised
// totals added into its batch's integer sums, and adds every batch this
// process completes to `moments`: a batch of its own when its last unit here
// ends, a batch shared with other processes once their parts are added
// (group.addBatchParts) on the last of them. With `kept` every batch
// continues from the sums kept there (which then hold the new ones);
// without, the sums of a batch are dropped once it is complete. Every process
// of the group must call it for the same span. `done` counts the histories
// finished; `onWait` is called on the calling thread about every
// `waitSeconds` while the workers run. A unit's failure or a refused thread
// is thrown once the workers have ended (parallelFor).
void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const RoundSpan& span,
               KeptBatches* kept, DoseMoments& moments, std::atomic<int64_t>& done,
               const std::function<void()>& onWait = {}, double waitSeconds = 1.0);

// The whole run's work units of this process, and the moments of the
// batches it completes.
DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait = {}, double waitSeconds = 1.0,
                       const ProcessGroup& group = {});

// Round `span` of this process's work units, every batch continuing from its
// sums in `kept`; returns the moments of the batches' totals after the round
// that this process completes.
DoseMoments runRound(const RunInputs& inputs, const BatchShare& share, const RoundSpan& span, KeptBatches& kept,
                     std::atomic<int64_t>& done, const std::function<void()>& onWait = {}, double waitSeconds = 1.0,
                     const ProcessGroup& group = {});
