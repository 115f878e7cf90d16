#pragma once
// The parallel mode's run: the same loading and physics as the exact mode, the
// histories in work units on every thread of every process, the result file, the
// standard uncertainty of every value (NAME.sd3) and of every cell's total
// (NAME.sdt3) and the run record (NAME.run.json); with a target uncertainty
// the batches run in rounds until it is reached (target_run.h). Rank 0 holds
// the dialogue and writes the files.
#include <string>
#include <vector>

#include "driver.h"
#include "options.h"
#include "process_group.h"
#include "run_progress.h"
#include "thread_pool.h"

struct ParallelSetup {
  RunOptions options;
  std::vector<std::string> arguments;  // for the run record
  bool progressInPlace = false;        // a terminal: one progress line rewritten with \r
  double progressSeconds = 2.0;        // at most this long between progress reports
  ThreadStarter startThread = {};      // how worker threads are started: std::thread when empty
  // A terminal to watch for being closed during a run that never reads it
  // (--yes); -1: none. The run then stops without writing (ConsoleWatch).
  int watchedConsole = -1;
};

// The number of worker threads for a requested count (0 = every core).
int workerThreads(int requested);

// The working directory as every process names it (absolute, canonical where
// it exists), for comparing the processes' inputs.
std::string absoluteDirectory(const std::string& directory);

// Says what the processes disagree on (rank 0 all of it, the others their
// own) and that the run stopped; false when they agree.
bool stopsOnDisagreements(EngineIo& io, const ProcessGroup& group, const std::vector<std::string>& disagreements);


// The whole parallel run; returns the exit status. `io.in` is read only when
// the options ask for Enter waits.
int runParallelEngine(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);
