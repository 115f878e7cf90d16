#pragma once
// The parallel mode's result set in bytes: the uncertainty files, the result
// and the run record that vouches for them by their digests.
#include <optional>
#include <string>
#include <vector>

#include "file_digest.h"
#include "options.h"
#include "parallel_estimate.h"
#include "result_set.h"
#include "run_conditions.h"
#include "run_record.h"

// What the record tells of a parallel run besides its files.
struct ParallelRunFacts {
  RunOptions options;
  std::vector<std::string> arguments;
  RunConditions conditions;
  int threads = 1;
  int processes = 1;
  int64_t batches = 0;  // of every process
  int64_t historiesRun = 0;
  int64_t startedAt = 0, finishedAt = 0;  // seconds since the epoch
  double wallSeconds = 0, cpuSeconds = 0;
  std::vector<InputDigest> inputs;
  std::optional<TargetOutcome> target;
  double referenceRelativeError = 0;  // of a reference by quadrature
  double airKermaPerHistory = 0;      // keV/g at the rotation centre, from the reference used
  double primaryRelativeError = 0;    // of a primary dose by quadrature
  int primaryFanNodes = 0;
  bool primaryComputed = false;
  std::optional<PhantomAsymmetry> phantomAsymmetry;  // of a described phantom
};

// The record of the run without its files.
RunRecord parallelRunRecord(const ParallelRunFacts& facts, const RegionTable& regions);

// The set's members in writing order: companions first, the result next and
// the record (given `record`, completed with their digests) last.
std::vector<SetFile> parallelResultSet(const ResultSetNames& names, const RunConditions& conditions,
                                       const ParallelEstimate& estimate, RunRecord record);
