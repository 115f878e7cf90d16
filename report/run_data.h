#pragma once
// Everything a report shows of one run: the result file, the uncertainty
// beside it when there is one, the region table (from the run's record when
// it holds one, otherwise computed from the doses and the phantom map).
#include <filesystem>
#include <memory>
#include <string>

#include "dose_cube.h"
#include "regions.h"
#include "result_reader.h"
#include "run_record.h"

struct RunData {
  std::filesystem::path result;
  ResultHeader header;
  std::string headerText;  // the seven header lines as written
  DoseCube dose;
  std::unique_ptr<DoseCube> sd;  // nothing without NAME.sd3
  RunRecord record;              // empty without NAME.run.json
  bool hasRecord = false;
  RegionTable regions;
  bool regionsFromRecord = false;
  std::string notice;        // one plain line when a companion was not used, "" otherwise
  std::string resultSha256;  // SHA-256 of the .dos3 as read (lowercase hex)
};

// NAME.run.json for NAME.dos3; ".run.json" appended when the name has no ".dos3" ending.
std::filesystem::path runRecordPath(const std::filesystem::path& result);

// Loads the run of `result`. The phantom map is looked for in the result's
// directory (the engine's working directory), then in `dataDirectory`.
// Returns "" on success, otherwise one line naming the file and the problem.
std::string loadRun(const std::filesystem::path& result, const std::filesystem::path& dataDirectory, RunData& run);
