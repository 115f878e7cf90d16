/*
 * Reads the uncertainty companions that checkResultSet accepted into a DoseCube, and replaces the
 * primary's sigma by a record's stated bound. Each companion must begin with the result's seven
 * header lines. Its values are then read strictly: the sd3 into kinds 1 and 2, and the sdt3, which
 * must also have an exact size, into kind 0. loadUncertainty marks every kind not loaded as NaN
 * and builds a one-line notice from the reasons.
 */
#include "uncertainty.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dose_file_check.h"
#include "number_format.h"
#include "parallel_estimate.h"
#include "result_reader.h"
#include "result_set.h"

std::filesystem::path besideResult(const std::filesystem::path& result, std::string_view ending) {
  // Applies the string overload to the bare file name and puts the result's directory back in
  // front.
  return result.parent_path() / besideResult(result.filename().string(), std::string(ending));
}

std::filesystem::path uncertaintyPath(const std::filesystem::path& result) {
  return besideResult(result, kUncertaintyEnding);
}

bool sameResultHeader(std::string_view resultText, std::string_view uncertaintyText) {
  const std::size_t a = skipLines(resultText, resultHeaderLines);
  const std::size_t b = skipLines(uncertaintyText, resultHeaderLines);
  // The test a > 0 requires the result to yield a header end. Each text's prefix up to its own
  // header end is then compared byte for byte, so the header lengths must agree as well.
  return a > 0 && resultText.substr(0, a) == uncertaintyText.substr(0, b);
}

namespace {

const char* const kOtherHeader = "its header (the first 7 lines) differs from the result's";

}  // namespace

std::string readUncertaintyText(std::string_view text, std::string_view resultText, DoseCube& sd) {
  if (!sameResultHeader(resultText, text)) return kOtherHeader;
  return readValuesStrictly(text, sd.fileOrderBegin(), {DoseCube::valuesInFile, true, "uncertainty"});
}

std::string readTotalUncertaintyText(std::string_view text, std::string_view resultText, DoseCube& sd) {
  if (!sameResultHeader(resultText, text)) return kOtherHeader;
  // The size is checked before any value is read, so a truncated or padded file reports its length
  // rather than a value error.
  if (text.size() != kTotalUncertaintyFileBytes)
    return "is " + std::to_string(text.size()) + " bytes long, not " + std::to_string(kTotalUncertaintyFileBytes);
  // Kind 0 holds the cells in the order of the result's first block.
  return readValuesStrictly(text, sd.values.data(), {kTotalUncertaintyValues, true, "uncertainty"});
}

UncertaintyLoad loadUncertainty(const ResultSetCheck& set, std::string_view resultText, DoseCube& sd) {
  static_assert(kTotalUncertaintyValues == DoseCube::cellsPerKind);
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  UncertaintyLoad load;
  std::string reasons;
  std::string problemSd, problemTotal;
  // Only companions the verdict accepted are read, and from the bytes the check kept rather than
  // from disk again, so the values are those whose digest was checked.
  if (set.verdict.useSd) {
    problemSd = readUncertaintyText(set.sdBytes, resultText, sd);
    load.cells = problemSd.empty();
  }
  if (set.verdict.useSdTotal) {
    problemTotal = readTotalUncertaintyText(set.sdTotalBytes, resultText, sd);
    load.total = problemTotal.empty();
  }
  // The NaN fill runs after both reads, so a failed read leaves no partial values behind; kinds 1
  // and 2 run from cellsPerKind to the end.
  if (!load.cells) std::fill(sd.values.begin() + DoseCube::cellsPerKind, sd.values.end(), unknown);
  if (!load.total) std::fill(sd.values.begin(), sd.values.begin() + DoseCube::cellsPerKind, unknown);
  if (!problemSd.empty()) reasons = set.sdName + ": " + problemSd;
  if (!problemTotal.empty()) reasons += (reasons.empty() ? "" : "; ") + set.sdTotalName + ": " + problemTotal;
  // When the sd3 failed, nothing is shown and the heading says so; when only the sdt3 failed, the
  // heading limits itself to the total dose.
  if (!reasons.empty())
    load.notice =
        std::string(problemSd.empty() ? "Uncertainty of the total dose not shown: " : "Uncertainty not shown: ") +
        reasons + ".";
  return load;
}

void applyPrimaryBound(const DoseCube& dose, double bound, DoseCube& sd) {
  const auto primary = dose.values.begin() + std::ptrdiff_t(DoseCube::cellsPerKind);
  // Only kind 1, the primary, is searched for the largest dose.
  const double largest = *std::max_element(primary, primary + std::ptrdiff_t(DoseCube::cellsPerKind));
  for (std::size_t i = DoseCube::cellsPerKind; i < 2 * DoseCube::cellsPerKind; ++i)
    sd.values[i] =
        largest > 0 && dose.values[i] >= kPrimaryBoundShare * largest ? bound * dose.values[i] : std::nan("");
}

bool primaryBoundStated(const RecordContent& record) {
  // Only a quadrature primary with a parsed bound counts.
  return record.primaryMethod == "quadrature" && record.primaryErrorBound.has_value();
}
