#pragma once
// The parallel mode's histories: work units (a batch's histories of one focus
// position) run on the worker threads of every process, each drawing from
// counter-based streams named by (position, bin, batch), so that the result
// does not depend on which thread or process ran which unit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "batch_tally.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "process_group.h"
#include "run_conditions.h"
#include "run_inputs.h"
#include "thread_pool.h"
#include "work_units.h"

// The moments' planes for the run of `inputs`.
inline MomentPlanes planesFor(const RunInputs& inputs) {
  return planesFor(inputs.computedReference, inputs.computedPrimary);
}

// How this process runs its work units.
struct BatchShare {
  uint64_t seed = 1;
  int threads = 1;                 // worker threads, >= 1
  ThreadStarter startThread = {};  // how they are started: std::thread when empty
  // Once set, no further unit starts and the run fails with RunStopped.
  const std::atomic<bool>* stop = nullptr;
};

// Why a run stopped before its end when asked to.
struct RunStopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The histories of a run are divided into `groups` groups of kBatches
// batches: group g holds floor(n (g + 1) / G) - floor(n g / G) of every
// stratum's n histories (so the first k groups hold floor(n k / G) of them,
// and all G exactly n), split over its batches as historiesOfBatch splits a
// stratum. Every batch of every group therefore holds an equal share, up to
// one history, of every stratum: the batch totals are independent and
// identically distributed, however many groups have run. Batch b of group g
// draws from the streams of batch word b + kBatches g. A span is the groups
// first..last-1 that one tally runs; a run of fixed size is the single group
// {0, 1, 1}, its 64 batches those of the history count.
struct BatchSpan {
  int64_t first = 0, last = 1, groups = 1;
  int64_t batches() const { return (last - first) * kBatches; }
  int64_t units() const { return (last - first) * kWorkUnits; }
};

// The histories that group `group` of `groups` holds of a stratum of
// `histories`.
int64_t historiesOfGroup(int64_t histories, int64_t group, int64_t groups);

// The histories that batch `batch` (0..span.batches()-1, batch-major from
// the span's first group) runs.
int64_t historiesOfSpanBatch(const RunConditions& conditions, const BatchSpan& span, int64_t batch);
// The histories of the whole fixed-size run that batch `batch` holds.
int64_t historiesOfBatchRun(const RunConditions& conditions, int batch);
// The histories that the work units `units` of `span` run.
int64_t historiesOfUnits(const RunConditions& conditions, const BatchSpan& span, UnitRange units);

// Adds work unit `unit` (0..span.units()-1) of `span` to what `grid` holds:
// every bin of the unit's position in the order of forEachBin, its share of
// histories from the stream philoxStream(seed, part, bin, batch word),
// scored in chunks (runInChunks) that continue the grid's running chunk.
// `done` grows by the histories of each chunk as it finishes.
void runUnit(const RunInputs& inputs, uint64_t seed, const BatchSpan& span, int64_t unit, BatchGrid& grid,
             std::atomic<int64_t>& done);

// Fills the totals of `grid` (which must be clear) with batch `batch` of the
// fixed-size run in double precision: its units one after another, each
// starting a fresh chunk.
void runBatch(const RunInputs& inputs, uint64_t seed, int batch, BatchGrid& grid, std::atomic<int64_t>& done);

// Runs this process's work units of `span` (unitsOfProcess of the group's
// rank and size) on share.threads threads, each unit's quantised totals
// added into its batch's integer sums, and adds every batch this process
// completes to `moments`: a batch of its own when its last unit here ends, a
// batch shared with other processes once their parts are added
// (group.addBatchParts) on the last of them. A batch's sums are freed once it
// is in the moments; the workers take the units in order, so only the few
// batches they are working on are open at a time. Every process of the group
// must call it for the same span. `done` counts the histories finished;
// `onWait` is called on the calling thread about every `waitSeconds` while
// the workers run. A unit's failure or a refused thread is thrown once the
// workers have ended (parallelFor).
void tallySpan(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, const BatchSpan& span,
               DoseMoments& moments, std::atomic<int64_t>& done, const std::function<void()>& onWait = {},
               double waitSeconds = 1.0);

// The whole fixed-size run's work units of this process, and the moments of
// the batches it completes (with the planes the inputs need).
DoseMoments runBatches(const RunInputs& inputs, const BatchShare& share, std::atomic<int64_t>& done,
                       const std::function<void()>& onWait = {}, double waitSeconds = 1.0,
                       const ProcessGroup& group = {});
