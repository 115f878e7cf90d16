#pragma once
// The parallel mode's result set in bytes: the uncertainty files, the result
// and the run record that vouches for them by their digests.
#include <vector>

#include "parallel_estimate.h"
#include "result_set.h"
#include "run_conditions.h"
#include "run_record.h"

// The set's members in writing order: companions first, the result next and
// the record (given `record`, completed with their digests) last.
std::vector<SetFile> parallelResultSet(const ResultSetNames& names, const RunConditions& conditions,
                                       const ParallelEstimate& estimate, RunRecord record);
