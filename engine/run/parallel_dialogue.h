#pragma once
// The parallel mode's console dialogue on rank 0: the banner and its Enter
// wait, the times, how a run towards a target uncertainty went, where the
// files were saved and the closing Enter wait.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "options.h"
#include "phantom.h"
#include "result_set.h"

struct RunShape {
  uint64_t seed = 1;
  int threads = 1;
  int processes = 1;
  int64_t histories = 0;  // the whole run's; the ceiling under a target
  int batches = 0;
  std::optional<double> target;  // per cent
};

// " Parallel mode: seed 1, 2 threads x 1 process, 1000 histories in 64 batches"
// and, under a target, how the run ends.
std::string parallelBanner(const RunShape& shape);

// The banner with its empty lines; waits for Enter unless `yes`. False when
// the input ended at that wait.
bool showBanner(std::ostream& out, std::istream& in, const RunShape& shape, bool yes);

// " Round 2: 2.10E+07 histories, σ 0.98 % (target 1.00 %)"
// The note on a described phantom that is not its own mirror image, e.g.
// "the phantom is not mirror-symmetric left to right (24 cells of its map
// differ from their mirror image x -> -x); ...".
std::string asymmetryText(const PhantomAsymmetry& asymmetry);

std::string roundLine(int round, int64_t histories, double sigma, double target);

// " Target reached: σ 0.98 % ≤ 1.00 % after 2.10E+07 histories" or
// " History count reached: σ 1.23 %, target 1.00 % (2.10E+07 histories)".
std::string targetEndLine(bool byTarget, double sigma, double target, int64_t histories);

// The lines after a saved set, the closing Enter wait unless `yes`, and the
// program's last line.
void showSaved(std::ostream& out, std::istream& in, const ResultSetNames& names, bool yes);

// The retry prompt after a failed write; false when the run gives up (with
// `yes` or at the end of input).
bool askToRetryWriting(std::ostream& out, std::istream& in, bool yes);
