#include "uncertainty.h"

#include <cmath>

#include <fstream>

#include "dose_file_check.h"
#include "number_format.h"
#include "result_reader.h"

std::filesystem::path besideResult(const std::filesystem::path& result, std::string_view ending) {
  std::string name = result.filename().string();
  constexpr std::string_view resultEnding = ".dos3";
  if (name.size() > resultEnding.size() && name.ends_with(resultEnding)) name.resize(name.size() - resultEnding.size());
  name += ending;
  return result.parent_path() / name;
}

std::filesystem::path uncertaintyPath(const std::filesystem::path& result) { return besideResult(result, ".sd3"); }

bool sameResultHeader(std::string_view resultText, std::string_view uncertaintyText) {
  const std::size_t a = skipLines(resultText, resultHeaderLines);
  const std::size_t b = skipLines(uncertaintyText, resultHeaderLines);
  return a > 0 && resultText.substr(0, a) == uncertaintyText.substr(0, b);
}

void combineTotalUncertainty(DoseCube& sd) {
  for (std::size_t n = 0; n < DoseCube::cellsPerKind; ++n)
    sd.values[n] = std::hypot(sd.values[DoseCube::cellsPerKind + n], sd.values[2 * DoseCube::cellsPerKind + n]);
}

std::string relativeUncertaintyText(double value, double sd) {
  if (!(value > 0.0) || !std::isfinite(value) || !std::isfinite(sd)) return {};
  return "± " + veltaro::formatNumber(100.0 * sd / value, "##0.0") + " %";
}

UncertaintyState loadUncertainty(const std::filesystem::path& result, DoseCube& sd, std::string& problem) {
  const std::filesystem::path path = uncertaintyPath(result);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return UncertaintyState::Absent;
  std::string text;
  problem = readDoseFileStrictly(path, text, sd);
  if (!problem.empty()) return UncertaintyState::Unusable;
  std::string header(4096, '\0');
  std::ifstream file(result, std::ios::binary);
  file.read(header.data(), std::streamsize(header.size()));
  header.resize(std::size_t(file.gcount()));
  if (!sameResultHeader(header, text)) {
    problem = "its header (the first 7 lines) differs from that of " + result.filename().string();
    return UncertaintyState::Unusable;
  }
  combineTotalUncertainty(sd);
  return UncertaintyState::Loaded;
}
