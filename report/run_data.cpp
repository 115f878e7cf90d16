#include "run_data.h"

#include "described_phantom.h"
#include "dose_file_check.h"
#include "input_error.h"
#include "phantom.h"
#include "result_set_check.h"
#include "uncertainty.h"

namespace {

// The region table computed from the doses and the map of the run's phantom.
std::string computeRegions(const std::filesystem::path& dataDirectory, RunData& run) {
  const char* mapName = phantomMapFile(run.header.phantomCode);
  if (*mapName == '\0')
    return run.result.string() + ": phantom code " + std::to_string(run.header.phantomCode) +
           " names no phantom (1 to 4)";
  std::filesystem::path directory = run.result.parent_path();
  if (directory.empty()) directory = ".";
  std::error_code error;
  if (!std::filesystem::is_regular_file(directory / mapName, error)) directory = dataDirectory;
  if (!std::filesystem::is_regular_file(directory / mapName, error))
    return std::string(mapName) + ": the phantom map is neither beside " + run.result.string() + " nor in " +
           dataDirectory.string();
  auto phantom = std::make_unique<PhantomMap>();
  try {
    loadPhantom(*phantom, run.header.phantomCode, float(run.header.lungDensity), directory.string());
  } catch (const InputError& problem) {
    return problem.what();
  }
  run.regions = regionDoses(regionCells(*phantom), FileOrderDose<double>{run.dose.fileOrderBegin()});
  return {};
}

// The phantom of a described run: its outline and, when its description is
// the one the run read, the region table over its own regions. Returns why
// the regions cannot be computed, "" when they are.
std::string describedRegions(const DescribedPhantom& described, RunData& run) {
  run.described = true;
  run.describedRead = false;
  run.descriptionFile = described.recorded;
  run.phantomKey = "description " + run.record.inputDigestOf(described.recorded);
  run.phantomSource = "the phantom description " + described.recorded;
  if (!described.usable()) {
    run.outline = unreadDescribedOutline(std::filesystem::path(described.recorded).filename().string());
    return described.problem;
  }
  run.describedRead = true;
  run.outline = describedOutline(*described.description, *described.phantom);
  run.regionDiscs = described.phantom->regionDiscs;
  // Kinds 1 and 2 of the cube lie in the result file's order.
  run.regions = regionDoses(regionCells(*described.phantom), FileOrderDose<double>{run.dose.fileOrderBegin()});
  return {};
}

}  // namespace

std::filesystem::path runRecordPath(const std::filesystem::path& result) { return besideResult(result, ".run.json"); }

std::string loadRun(const std::filesystem::path& result, const std::filesystem::path& dataDirectory, RunData& run) {
  run.result = result;
  std::string text;
  if (const std::string problem = readDoseFileStrictly(result, text, run.dose); !problem.empty())
    return result.string() + ": " + problem;
  run.header = *parseResultHeader(text);
  run.headerText = text.substr(0, skipLines(text, resultHeaderLines));

  const ResultSetCheck set = checkResultSet(result, text);
  run.resultSha256 = set.resultSha256;
  run.notice = set.verdict.notice;
  run.sd.reset();
  run.sdTotal = false;
  if (set.verdict.useSd || set.verdict.useSdTotal) {
    auto sd = std::make_unique<DoseCube>();
    const UncertaintyLoad load = loadUncertainty(set, text, *sd);
    appendNotice(run.notice, load.notice);
    // The total's uncertainty alone draws no bands of the cells: shown with
    // the cells' only.
    if (load.cells) {
      run.sd = std::move(sd);
      run.sdTotal = load.total;
    }
  }

  run.hasRecord = set.verdict.record.has_value();
  run.record = run.hasRecord ? *set.verdict.record : RecordContent{};
  run.regionsFromRecord = false;
  run.regionsChecked = false;
  const std::string recordName = runRecordPath(result).filename().string();
  const std::optional<DescribedPhantom> described =
      run.hasRecord ? describedPhantomOf(result, run.record, dataDirectory, float(run.header.lungDensity))
                    : std::nullopt;
  std::string computeProblem;
  if (described) {
    computeProblem = describedRegions(*described, run);
    if (!computeProblem.empty()) {
      // Not the chest phantom of the header's code: no region of it stands in.
      if (!run.record.regions) return result.string() + ": no region table: " + computeProblem;
      run.regions = *run.record.regions;
      run.regionsFromRecord = true;
      appendNotice(run.notice, "Phantom of the run not shown: " + computeProblem + "; the region table of " +
                                   recordName + " is shown as recorded, not re-checked against " +
                                   result.filename().string() + ".");
      return {};
    }
  } else {
    run.described = false;
    run.describedRead = false;
    run.regionDiscs = {};
    run.descriptionFile.clear();
    run.outline = phantomOutline(run.header.phantomCode);
    run.phantomKey = "chest " + run.outline.name;
    run.phantomSource = std::string("the phantom map ") + phantomMapFile(run.header.phantomCode);
    computeProblem = computeRegions(dataDirectory, run);
  }
  run.regionsChecked = computeProblem.empty();
  if (!run.record.regions) return computeProblem.empty() ? std::string() : computeProblem;

  if (!computeProblem.empty()) {
    // Nothing to check the record's table against: shown as recorded.
    run.regions = *run.record.regions;
    run.regionsFromRecord = true;
    appendNotice(run.notice, "Region table of " + recordName + " not checked against " + result.filename().string() +
                                 ": " + computeProblem + ".");
    return {};
  }
  if (const std::string disagreement = regionTableDisagreement(*run.record.regions, run.regions);
      !disagreement.empty()) {
    appendNotice(run.notice, "Region table of " + recordName + " not used: it disagrees with " +
                                 result.filename().string() + " (" + disagreement +
                                 "); regions computed from the result file.");
    return {};
  }
  // The recorded figures, for the regions the phantom has: an older engine
  // wrote a row of 0 for a region it lacks (a PMMA phantom's lung).
  RegionTable recorded = *run.record.regions;
  for (int r = 0; r < kRegionCount; ++r)
    if (!run.regions[std::size_t(r)].present) recorded[std::size_t(r)].present = false;
  run.regions = recorded;
  run.regionsFromRecord = true;
  return {};
}
