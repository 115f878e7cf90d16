#pragma once
// Number formatting of the front end and the results viewer.
//
// Patterns: "0" is a digit always shown (the integer part is padded with
// leading zeros and may grow beyond the pattern), "#" a digit shown only when
// significant, "." the decimal point, "E+00" / "E-00" a signed exponent of at
// least as many digits as zeros ("E-" writes the sign only when negative).
// Any other pattern character (blanks in particular) is copied as it stands.
// The decimal point is always ".", whatever the locale.
//
// Rounding is half away from zero on the shortest decimal representation of
// the double, i.e. on the number a person typed: 2.675 with two decimals is
// 2.68 although the binary value lies just below 2.675. A value that rounds
// to zero is written without a minus sign.
#include <string>
#include <string_view>

namespace veltaro {

std::string formatNumber(double value, std::string_view pattern);

// The plain form of a number written without pattern: at most 15 significant
// digits, no trailing zeros, no leading blank, "-" for negatives: -53, 0,
// 52.8, 3.14159, 0.25. Magnitudes below 1E-04 or from 1E+15 on use the
// exponent form 1.5E+16.
std::string formatPlain(double value);

// The plain form with the sign position kept: a blank where a minus sign
// would stand (" 160", "-53"), as the classic Str function writes a number.
std::string formatSigned(double value);

// A number as the classic Print statement writes it into a text file or a
// picture: formatSigned followed by one blank (" 1 ").
std::string formatPrinted(double value);

}  // namespace veltaro
