#pragma once
// One invocation of the report: load the run (and the other run), make every
// output in memory, then write them all or none.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ReportOptions {
  std::filesystem::path result;
  std::filesystem::path other;       // empty: no comparison
  std::filesystem::path outputStem;  // empty: the default (see reportStem)
  bool npy = false;
  // The air kerma at the rotation centre without the phantom, mGy: the
  // region table gives each figure in mGy as well (page and CSV).
  std::optional<double> airKerma;
  std::filesystem::path dataDirectory;  // where phantom maps lie when not beside the result
};

struct ReportOutcome {
  // "" on success, otherwise one line naming the file and the problem; then
  // no output file has been written or changed.
  std::string problem;
  // The loaded runs' notices (a companion that was not used, and why), one
  // plain line each; they are on the page as well.
  std::vector<std::string> notices;
};

ReportOutcome runReport(const ReportOptions& options);
