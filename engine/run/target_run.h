#pragma once
// A parallel run towards a target uncertainty: rounds of new batches until the
// mean relative 1 sigma of the total dose over the centre region reaches the
// target, or the run its full size (the ceiling). Between rounds only the
// moments are kept: every batch is in them once its round has run it.
#include <atomic>
#include <cstdint>
#include <functional>

#include "batch_tally.h"
#include "parallel_run.h"
#include "process_group.h"

// How a round ended, as rank 0 knows it.
struct RoundOutcome {
  int round = 0;          // 0 for the first
  int64_t histories = 0;  // of every process, this round included
  double sigma = 0;       // the measure after the round, per cent (infinite while no centre cell holds dose)
  double expected = 0;    // the histories the run is expected to need, at most the ceiling
};

struct RoundHooks {
  std::function<void(const BatchSpan&)> starts;   // every process, before the round's batches
  std::function<void(const RoundOutcome&)> ends;  // every process; the outcome's figures on rank 0 only
  std::function<void()> wait;                     // rank 0 only, about every waitSeconds while batches run
};

struct TargetRun {
  DoseMoments moments;     // on rank 0 those of every process
  ComputedParts computed;  // for the histories run (rank 0), when the inputs ask for them
  double sigma = 0;        // the measure after the last round (rank 0)
  bool byTarget = false;
  int rounds = 0;
};

// Rank 0 decides after each round from the reduced integer sums and tells the
// others the next round's size, so every process runs the same rounds, and
// the files are the same, whatever the timing and the number of threads and
// processes. `done` counts this process's histories.
TargetRun runToTarget(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, double target,
                      std::atomic<int64_t>& done, const RoundHooks& hooks = {}, double waitSeconds = 1.0);
