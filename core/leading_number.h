#pragma once
// How the front end turns a typed text into a number.
//
// Blanks, tabs and line feeds are skipped wherever they stand (also between
// digits: "1 0" is 10). Then an optional sign, digits, at most one ".", and an
// optional exponent introduced by "E" or "D" (either case) with an optional
// sign are read up to the first other character. A text that starts with no
// number gives 0 ("abc" is 0, "12cm" is 12, "1.5D2" is 150). The decimal point
// is always ".", whatever the locale. A value too large for a double gives
// +/-infinity (callers treat that as an input error); one too small gives 0.
#include <string_view>

namespace veltaro {

double leadingNumber(std::string_view text);

}  // namespace veltaro
