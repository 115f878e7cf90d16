#pragma once
// What a report shows of the run record NAME.run.json beside a result: the
// run's mode, seed, estimator, histories and its region table, e.g.
//   "estimator": "analog",
//   "regions": [ {"region": "centre", "total": 0.123, "total_sd": 0.002,
//                 "primary": ..., "primary_sd": ..., "scattered": ..., "scattered_sd": ...}, ... ]
// Doses are the result file's ratios (not per cent); an "_sd" member may be
// absent or null. Whether a record belongs to a result at all is decided by
// the result set check (result_set_check.h), not here.
#include <cstdint>
#include <optional>
#include <string>

#include "regions.h"
#include "result_set_check.h"

struct RunRecord {
  std::string mode;                    // "exact" or "parallel"; empty when unknown
  std::optional<uint64_t> seed;        // the run's seed (parallel mode)
  std::optional<double> historiesRun;  // histories the run completed
  std::string estimator;               // empty when not given
  std::optional<RegionTable> regions;  // nothing when the record has no region table
  RecordContent content;               // everything the record gives, for the provenance
};

// The report's view of a record's content.
RunRecord runRecordOf(const RecordContent& content);

// Reads a record's text. Throws std::runtime_error with a short phrase when
// it is not JSON, or its region table is not complete and well formed
// (every region once, finite numbers).
RunRecord parseRunRecord(const std::string& text);

// Where a recorded region table disagrees with one computed from the result
// file: "" when every figure agrees within what the result file's three
// significant digits allow (half a unit of the last digit of every cell is
// at most 0.5 % of its value, so of a mean as well), otherwise the first
// figure that does not, e.g. "centre total 0.5 against 0.123".
std::string regionTableDisagreement(const RegionTable& recorded, const RegionTable& computed);
