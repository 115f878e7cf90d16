#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "dose_cube.h"
#include "result_set_check.h"

// The statistical uncertainty that a parallel run writes beside its result
// file, each file starting with the result's seven header lines:
// NAME.sd3, the standard uncertainty (1 sigma) of the primary and scattered
// dose in the result's units and order, and NAME.sdt3, that of the total
// dose, taken from the total's own batch sums. The total's uncertainty is not
// the two planes' in quadrature: primary and scattered dose of one cell share
// histories, and the covariance that brings is only in NAME.sdt3.

// NAME followed by `ending` for a result NAME.dos3, in the result's
// directory; a name without the ".dos3" ending is kept whole.
std::filesystem::path besideResult(const std::filesystem::path& result, std::string_view ending);

// NAME.sd3 for NAME.dos3; ".sd3" appended when the name has no ".dos3" ending.
std::filesystem::path uncertaintyPath(const std::filesystem::path& result);

// True when both texts start with the same seven header lines, byte for
// byte (the uncertainty belongs to that run only).
bool sameResultHeader(std::string_view resultText, std::string_view uncertaintyText);

// Strict readers of the companions' bytes against the result's text: the
// same header, every value there, finite and from 0 up, nothing after them.
// "" or one short phrase saying what is wrong.
// NAME.sd3 into kinds 1 and 2 of `sd`:
std::string readUncertaintyText(std::string_view text, std::string_view resultText, DoseCube& sd);
// NAME.sdt3 (also of its exact size) into kind 0 of `sd`:
std::string readTotalUncertaintyText(std::string_view text, std::string_view resultText, DoseCube& sd);

// What loadUncertainty gave.
struct UncertaintyLoad {
  bool cells = false;  // kinds 1 and 2 (primary, scattered) from NAME.sd3
  bool total = false;  // kind 0 from NAME.sdt3
  // A sentence for the notice when a companion that belongs to the result
  // still cannot be used (a damaged or negative value); "" otherwise.
  std::string notice;
  bool any() const { return cells || total; }
};

// Loads the uncertainty of the companions that `set` found to belong to the
// result `resultText` (the result file's bytes). Kinds not loaded are NaN
// in `sd`: without NAME.sdt3 there is no uncertainty of the total.
UncertaintyLoad loadUncertainty(const ResultSetCheck& set, std::string_view resultText, DoseCube& sd);

// A computed primary dose's stated bound (RecordContent::primaryErrorBound,
// a fraction) in place of its cells' own stated errors, which vary from cell
// to cell with the quadrature's node changes: the primary's uncertainty
// (kind 1 of `sd`) becomes bound × dose in the cells that hold at least the
// engine's kPrimaryBoundShare of the largest primary dose of `dose`, and NaN
// (nothing stated) in the cells below it, where the record bounds nothing.
void applyPrimaryBound(const DoseCube& dose, double bound, DoseCube& sd);

// Whether a record states a bound for the primary dose of its result.
bool primaryBoundStated(const RecordContent& record);
