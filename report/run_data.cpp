#include "run_data.h"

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
  const RegionCells cells = regionCells(*phantom);
  // Kinds 1 and 2 of the cube lie in the result file's order.
  run.regions = regionDoses(cells, FileOrderDose<double>{run.dose.fileOrderBegin()});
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
  const std::string computeProblem = computeRegions(dataDirectory, run);
  if (!run.record.regions) return computeProblem.empty() ? std::string() : computeProblem;

  const std::string recordName = runRecordPath(result).filename().string();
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
  run.regions = *run.record.regions;
  run.regionsFromRecord = true;
  return {};
}
