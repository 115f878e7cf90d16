#include "run_data.h"

#include <fstream>
#include <sstream>

#include "dose_file_check.h"
#include "file_digest.h"
#include "input_error.h"
#include "phantom.h"
#include "uncertainty.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  run.resultSha256 = sha256OfBytes(text);
  run.header = *parseResultHeader(text);
  run.headerText = text.substr(0, skipLines(text, resultHeaderLines));

  run.sd = std::make_unique<DoseCube>();
  std::string problem;
  switch (loadUncertainty(result, *run.sd, problem)) {
    case UncertaintyState::Absent:
      run.sd.reset();
      break;
    case UncertaintyState::Unusable:
      return uncertaintyPath(result).string() + ": " + problem;
    case UncertaintyState::Loaded:
      break;
  }

  const std::filesystem::path recordPath = runRecordPath(result);
  std::error_code error;
  if (std::filesystem::exists(recordPath, error)) {
    try {
      run.record = parseRunRecord(readAll(recordPath));
    } catch (const std::runtime_error& failure) {
      return recordPath.string() + ": " + failure.what();
    }
    run.hasRecord = true;
  }
  if (run.record.regions) {
    run.regions = *run.record.regions;
    run.regionsFromRecord = true;
    return {};
  }
  return computeRegions(dataDirectory, run);
}
