#include "report_run.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "npy_file.h"
#include "output_files.h"
#include "ratio.h"
#include "region_csv.h"
#include "report_document.h"
#include "run_data.h"
#include "run_ratio.h"
#include "voxel_report.h"
#include "voxel_set_check.h"

namespace {

// The three kinds of a cube (total, primary, scattered) as float32 with the
// axes (kind, |Y|, |Z|, |X|) as the viewer names them: the cube's own storage order.
std::string doseArray(const DoseCube& cube) {
  const std::vector<float> floats(cube.values.begin(), cube.values.end());
  return npyFloat32(floats, {std::size_t(DoseCube::kinds), std::size_t(DoseCube::slabs), std::size_t(DoseCube::rows),
                             std::size_t(DoseCube::columns)});
}

}  // namespace

ReportOutcome runReport(const ReportOptions& options) {
  // A voxel world's dose volume has a report of its own.
  if (isVoxelDoseName(options.result.filename().string())) return runVoxelReport(options);
  // Absolute before anything changes the working directory.
  const std::filesystem::path result = std::filesystem::absolute(options.result);
  const std::filesystem::path otherResult =
      options.other.empty() ? std::filesystem::path() : std::filesystem::absolute(options.other);
  const std::filesystem::path stem = std::filesystem::absolute(reportStem(result, otherResult, options.outputStem));

  std::vector<std::filesystem::path> outputs = {withSuffix(stem, "-regions.csv"), withSuffix(stem, ".pdf"),
                                                withSuffix(stem, ".png")};
  if (!otherResult.empty()) outputs.push_back(withSuffix(stem, "-compare.csv"));
  if (options.npy) {
    outputs.push_back(withSuffix(stem, ".npy"));
    outputs.push_back(withSuffix(stem, "-sd.npy"));
  }
  // Nothing the report reads may be what it writes; told before anything is
  // loaded. (Targets that must not be replaced are refused by the write,
  // before it writes anything.)
  std::vector<std::filesystem::path> inputs = reportInputs(result);
  if (!otherResult.empty())
    for (const auto& input : reportInputs(otherResult)) inputs.push_back(input);
  if (std::string clash = outputInputClash(outputs, inputs); !clash.empty()) return {clash, {}};

  ReportOutcome outcome;
  auto run = std::make_unique<RunData>();
  if (std::string problem = loadRun(result, options.dataDirectory, *run); !problem.empty()) return {problem, {}};
  if (!run->notice.empty()) outcome.notices.push_back(run->notice);
  std::unique_ptr<RunData> other;
  RunPairing pairing = RunPairing::Unknown;
  if (!otherResult.empty()) {
    other = std::make_unique<RunData>();
    if (std::string problem = loadRun(otherResult, options.dataDirectory, *other); !problem.empty())
      return {problem, {}};
    if (!other->notice.empty()) outcome.notices.push_back(other->notice);
    pairing = pairingOfRuns(*run, *other);
    // One result file read twice is one set of numbers: its region table
    // must not differ by where each reading took it from.
    if (pairing == RunPairing::SameFile) {
      other->regions = run->regions;
      other->regionsFromRecord = run->regionsFromRecord;
    }
  }
  std::vector<OutputFile> files;
  files.push_back({withSuffix(stem, "-regions.csv"), regionsCsv(run->regions, options.airKerma)});
  if (other)
    files.push_back(
        {withSuffix(stem, "-compare.csv"), compareCsv(run->regions, other->regions, pairing, run->record.seed)});
  if (options.npy) {
    files.push_back({withSuffix(stem, ".npy"), doseArray(run->dose)});
    // Every plane known (no NaN for a total without its own uncertainty).
    if (run->sd && run->sdTotal) files.push_back({withSuffix(stem, "-sd.npy"), doseArray(*run->sd)});
  }
  try {
    const ReportBytes report = renderReport(*run, other.get(), pairing, options.airKerma);
    files.push_back({withSuffix(stem, ".pdf"), report.pdf.toStdString()});
    files.push_back({withSuffix(stem, ".png"), report.png.toStdString()});
  } catch (const std::runtime_error& failure) {
    return {failure.what(), {}};
  }
  outcome.problem = writeAllOrNothing(files);
  return outcome;
}
