#pragma once
// Fortran-style fixed exponent fields for the engine's data files.
#include <string>

// `value` in the form "0.dddE+xx" with `digits` digits after the point,
// right-aligned in a field of `width` characters (blank-padded on the left).
// The digits are rounded once, from the exact binary value (correctly rounded
// conversion), so the text does not depend on the platform's floating-point state.
// Throws std::invalid_argument when the number does not fit the field or its
// exponent needs more than two digits.
std::string formatExponentField(double value, int width, int digits);

// Reads a fixed exponent field as the engine does (mantissa, 'E', signed
// exponent); used by the checks that reread the generated files.
double parseExponentField(const std::string& field);
