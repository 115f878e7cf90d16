#pragma once
// The provenance record of a run, NAME.run.json: what ran, with which options
// and inputs, for how long, and the SHA-256 of every file of the result set
// it wrote, so that readers use a companion only with the result it belongs
// to. Both modes write it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_digest.h"
#include "options.h"
#include "regions.h"
#include "result_set.h"
#include "run_conditions.h"

// Records carry their version; readers take older records (without one) as
// naming no digests.
inline constexpr int kRunRecordVersion = 2;

// A file of the result set and its role in it: "result" (NAME.dos3), "sd"
// (NAME.sd3), "sd_total" (NAME.sdt3).
struct SetFileDigest {
  std::string role;
  std::string file;
  std::string sha256;
};

// How a run with a target uncertainty ended.
struct TargetOutcome {
  double percent = 0;     // the target: mean relative 1 sigma of the total dose over the centre region, per cent
  double reached = 0;     // the same measure at the end of the run
  bool byTarget = false;  // ended by reaching the target; otherwise by the history count, the ceiling
};

struct RunRecord {
  bool parallel = true;  // mode "parallel", otherwise "exact"
  RunOptions options;
  std::vector<std::string> arguments;  // the command line after the program name
  std::optional<RunConditions> conditions;
  int threads = 1;    // worker threads of each process
  int processes = 1;  // MPI processes
  int64_t batches = 0;
  double historiesRequested = 0;
  int64_t historiesRun = 0;
  std::string start, finish;  // ISO 8601, UTC
  double wallSeconds = 0, cpuSeconds = 0;
  std::vector<InputDigest> inputs;
  std::vector<SetFileDigest> files;
  std::optional<RegionTable> regions;   // mean doses of the phantom's regions, with their uncertainty
  std::optional<TargetOutcome> target;  // parallel runs with a target uncertainty
  double referenceRelativeError = 0;    // of the quadrature, when the reference is computed
  // Of the computed primary dose: the mean relative quadrature error over
  // the centre region's cells.
  double primaryRelativeError = 0;
  // Its bound: the largest relative stated error over the cells above
  // kPrimaryBoundShare of the largest primary dose (primaryRelativeErrorBound).
  double primaryRelativeErrorBound = 0;
  int primaryFanNodes = 0;
  bool primaryComputed = false;  // how the primary dose was found, when the options named a way
  // The air kerma at the rotation centre per history (keV/g) that the doses
  // are relative to: a dose times it is the dose per history in keV/g.
  std::optional<double> airKermaPerHistory;
  // A described phantom's departure from the mirror symmetry the folded
  // dose assumes (cells that differ from their mirror image); absent for the
  // chest phantoms of joken.dat.
  std::optional<PhantomAsymmetry> phantomAsymmetry;
};

// Gray per keV/g.
inline constexpr double kGrayPerKevPerGram = 1.602176634e-13;

inline constexpr const char* kEngineVersion = "1.2.0";

// The record as JSON text, ending in a newline. Names are bytes (cp932 names
// are common): one that is not valid UTF-8 is written with U+FFFD for each
// invalid byte, and its exact bytes in hexadecimal in a sibling member named
// with "_hex" (for "arguments", an array "arguments_hex" with null for the
// valid ones), so that the record is always valid JSON and loses nothing.
std::string formatRunRecord(const RunRecord& record);

// A time point of the system clock in ISO 8601 (UTC, whole seconds).
std::string isoTime(int64_t secondsSinceEpoch);
