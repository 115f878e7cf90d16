#pragma once
// The parallel mode's run: the same loading and physics as the exact mode, the
// histories in batches on several threads (and processes), the result file, the
// standard uncertainty of every value (NAME.sd3) and the run record
// (NAME.run.json). Rank 0 holds the dialogue and writes the files.
#include <string>
#include <vector>

#include "driver.h"
#include "options.h"
#include "process_group.h"

struct ParallelSetup {
  RunOptions options;
  std::vector<std::string> arguments;  // for the run record
  bool progressInPlace = false;        // a terminal: one progress line rewritten with \r
  double progressSeconds = 2.0;        // at most this long between progress reports
};

// The number of worker threads for a requested count (0 = every core).
int workerThreads(int requested);

// "  37.5 %   1.02E+06 histories/s   0:01:23 left" for `done` of `total`
// histories after `seconds`.
std::string progressReport(int64_t done, int64_t total, double seconds);

// The whole parallel run; returns the exit status. `io.in` is read only when
// the options ask for Enter waits.
int runParallelEngine(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);
