#pragma once
// Everything a report shows of one run: the result file, the uncertainty
// beside it when it belongs to the result, the region table (from the run's
// record when the record belongs to the result and its table agrees with the
// result file, otherwise computed from the doses and the phantom map).
#include <array>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include "dose_cube.h"
#include "phantom_outline.h"
#include "regions.h"
#include "result_reader.h"
#include "run_record.h"

struct RunData {
  std::filesystem::path result;
  ResultHeader header;
  std::string headerText;    // the seven header lines as written
  std::string resultSha256;  // of the result file's bytes as read
  DoseCube dose;
  // The standard uncertainty of each cell, only from companions that belong
  // to the result: nothing without a usable NAME.sd3; kind 0 (the total) is
  // NaN without a usable NAME.sdt3 (see sdTotal).
  std::unique_ptr<DoseCube> sd;
  bool sdTotal = false;
  RecordContent record;  // empty unless NAME.run.json belongs to the result
  bool hasRecord = false;
  // The phantom that ran: the chest phantom of the header's code, or the
  // described phantom the record names (its own name and outline; when its
  // description cannot be used, named by its file with nothing drawn).
  PhantomOutline outline = phantomOutline(1);
  bool described = false;
  bool describedRead = false;   // its description is the one the run read, and was built
  std::string descriptionFile;  // a described run's description, as its record names it
  std::string phantomSource;    // "the phantom map Chest-Adult.dat", "the phantom description CTDI-Head.json"
  // What tells two runs' phantoms apart: the chest phantom's name, or the
  // recorded digest of a description.
  std::string phantomKey;
  // The centre, anterior and lateral regions where a read description gives
  // them as discs (engine coordinates: x lateral, y front to back).
  std::array<std::optional<RegionDisc>, 3> regionDiscs;
  RegionTable regions;
  bool regionsFromRecord = false;
  // The table agrees with the result file's doses over the phantom's own
  // regions (computed here, or the record's checked against them).
  bool regionsChecked = false;
  // One plain line when something beside the result is not used, and why;
  // "" when none.
  std::string notice;
};

// NAME.run.json for NAME.dos3; ".run.json" appended when the name has no ".dos3" ending.
std::filesystem::path runRecordPath(const std::filesystem::path& result);

// Loads the run of `result`. The phantom map, or the description of a
// described run (named by its record), is looked for in the result's
// directory (the engine's working directory), then in `dataDirectory`.
// Returns "" on success, otherwise one line naming the file and the problem.
// Companions and a record that cannot be used are no failure: the run is
// loaded without them and `notice` says why.
std::string loadRun(const std::filesystem::path& result, const std::filesystem::path& dataDirectory, RunData& run);
