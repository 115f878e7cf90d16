#include "report_run.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "npy_file.h"
#include "output_files.h"
#include "region_csv.h"
#include "report_document.h"
#include "run_data.h"
#include "uncertainty.h"

namespace {

std::filesystem::path defaultStem(const std::filesystem::path& result) { return besideResult(result, ""); }

std::filesystem::path withSuffix(const std::filesystem::path& stem, const std::string& suffix) {
  return stem.parent_path() / (stem.filename().string() + suffix);
}

// Kinds 1 and 2 of a cube in the result file's order, as float32 with the
// axes (primary/scattered, |z|, |y|, |x|).
std::string doseArray(DoseCube& cube) {
  const double* values = cube.fileOrderBegin();
  const std::vector<float> floats(values, values + DoseCube::valuesInFile);
  return npyFloat32(floats,
                    {2, std::size_t(DoseCube::slabs), std::size_t(DoseCube::rows), std::size_t(DoseCube::columns)});
}

}  // namespace

std::string runReport(const ReportOptions& options) {
  // Absolute before anything changes the working directory.
  const std::filesystem::path result = std::filesystem::absolute(options.result);
  const std::filesystem::path stem =
      std::filesystem::absolute(options.outputStem.empty() ? defaultStem(options.result) : options.outputStem);

  auto run = std::make_unique<RunData>();
  if (std::string problem = loadRun(result, options.dataDirectory, *run); !problem.empty()) return problem;
  std::unique_ptr<RunData> other;
  if (!options.other.empty()) {
    other = std::make_unique<RunData>();
    if (std::string problem = loadRun(std::filesystem::absolute(options.other), options.dataDirectory, *other);
        !problem.empty())
      return problem;
  }
  // What is beside a result but not used is no failure; the user hears of it.
  for (const RunData* loaded : {run.get(), other.get()})
    if (loaded && !loaded->notice.empty()) std::fprintf(stderr, "veltaro-report: %s\n", loaded->notice.c_str());

  std::vector<OutputFile> outputs;
  outputs.push_back({withSuffix(stem, "-regions.csv"), regionsCsv(run->regions)});
  if (other) outputs.push_back({withSuffix(stem, "-compare.csv"), compareCsv(run->regions, other->regions)});
  if (options.npy) {
    outputs.push_back({withSuffix(stem, ".npy"), doseArray(run->dose)});
    if (run->sd) outputs.push_back({withSuffix(stem, "-sd.npy"), doseArray(*run->sd)});
  }
  try {
    const ReportBytes report = renderReport(*run, other.get());
    outputs.push_back({withSuffix(stem, ".pdf"), report.pdf.toStdString()});
    outputs.push_back({withSuffix(stem, ".png"), report.png.toStdString()});
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return writeAllOrNothing(outputs);
}
