#pragma once
// The provenance record of a parallel run, NAME.run.json: what ran, with which
// options and inputs, for how long.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "regions.h"

struct InputDigest {
  std::string file;    // as named in the working directory
  std::string sha256;  // "" when it could not be read
};

struct RunRecord {
  RunOptions options;
  std::vector<std::string> arguments;  // the command line after the program name
  int threads = 1;                     // worker threads of each process
  int processes = 1;                   // MPI processes
  int batches = 0;
  double historiesRequested = 0;
  int64_t historiesRun = 0;
  std::string start, finish;  // ISO 8601, UTC
  double wallSeconds = 0, cpuSeconds = 0;
  std::vector<InputDigest> inputs;
  std::vector<std::string> outputs;
  std::optional<RegionTable> regions;  // mean doses of the phantom's regions, with their uncertainty
};

inline constexpr const char* kEngineVersion = "1.1.0";

// The record as JSON text, ending in a newline.
std::string formatRunRecord(const RunRecord& record);

// A time point of the system clock in ISO 8601 (UTC, whole seconds).
std::string isoTime(int64_t secondsSinceEpoch);

// The name of a file beside the result: `resultName` with its ".dos3" ending
// replaced by `ending`, or `ending` appended when there is no such ending.
std::string besideResult(const std::string& resultName, const std::string& ending);
