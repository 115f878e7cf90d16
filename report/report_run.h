#pragma once
// One invocation of the report: load the run (and the other run), make every
// output in memory, then write them all or none.
#include <filesystem>
#include <string>

struct ReportOptions {
  std::filesystem::path result;
  std::filesystem::path other;       // empty: no comparison
  std::filesystem::path outputStem;  // empty: the result's name without ".dos3"
  bool npy = false;
  std::filesystem::path dataDirectory;  // where phantom maps lie when not beside the result
};

// "" on success, otherwise one line naming the file and the problem; then
// no output file has been written.
std::string runReport(const ReportOptions& options);
