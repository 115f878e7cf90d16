#pragma once
// The provenance record NAME.run.json that a run may write beside its
// result: only what a report shows is read here, the estimator of the
// uncertainties and the region table, e.g.
//   "estimator": "analog",
//   "regions": [ {"region": "centre", "total": 0.123, "total_sd": 0.002,
//                 "primary": ..., "primary_sd": ..., "scattered": ..., "scattered_sd": ...}, ... ]
// Doses are the result file's ratios (not per cent); an "_sd" member may be
// absent or null.
#include <cstdint>
#include <optional>
#include <string>

#include "regions.h"

struct RunRecord {
  std::string mode;                    // "exact" or "parallel"; empty when unknown
  std::optional<uint64_t> seed;        // the run's seed (parallel mode)
  std::optional<double> historiesRun;  // "histories": {"run": ...}
  std::string estimator;               // empty when not given
  std::optional<RegionTable> regions;  // nothing when the record has no region table
};

// Reads a record's text. Throws std::runtime_error with a short phrase when
// it is not JSON, or its region table is not complete and well formed
// (every region once, finite numbers).
RunRecord parseRunRecord(const std::string& text);
