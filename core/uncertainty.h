#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "dose_cube.h"

// The statistical uncertainty that a run may write beside its result file:
// NAME.sd3 holds the result's seven header lines, then the standard
// uncertainty (1 sigma) of every dose value in the result's units and order.

// NAME followed by `ending` for a result NAME.dos3, in the result's
// directory; a name without the ".dos3" ending is kept whole.
std::filesystem::path besideResult(const std::filesystem::path& result, std::string_view ending);

// NAME.sd3 for NAME.dos3; ".sd3" appended when the name has no ".dos3" ending.
std::filesystem::path uncertaintyPath(const std::filesystem::path& result);

// True when both texts start with the same seven header lines, byte for
// byte (the uncertainty belongs to that run only).
bool sameResultHeader(std::string_view resultText, std::string_view uncertaintyText);

// Sets kind 0 (total) of an uncertainty cube from its primary and scattered
// uncertainties in quadrature. The file holds no covariance between the two;
// in one cell they come almost always from different histories, and the
// shared in-air reference adds only a small positive covariance.
void combineTotalUncertainty(DoseCube& sd);

// Loads the uncertainty written beside `result` into `sd` (kind 0 the
// total's, see combineTotalUncertainty). Absent: there is no NAME.sd3.
// Unusable: it cannot be read strictly, or its header is not the result's;
// `problem` then says why.
enum class UncertaintyState { Absent, Loaded, Unusable };
UncertaintyState loadUncertainty(const std::filesystem::path& result, DoseCube& sd, std::string& problem);

// The relative uncertainty of a shown dose, "± 1.2 %" (per cent of the
// value, one decimal); empty when the dose is 0 or not finite.
std::string relativeUncertaintyText(double value, double sd);
