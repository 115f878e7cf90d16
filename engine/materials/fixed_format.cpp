/*
 * Writes and reads the fixed-width exponent fields of the engine's data files. formatExponentField
 * takes the engine's Ew.d writer at its narrowest width, then adds a zero before the point and
 * pads with blanks on the left; parseExponentField reads such a field back with strtod.
 */
#include "fixed_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "text_io.h"

std::string formatExponentField(double value, int width, int digits) {
  if (!std::isfinite(value) || digits < 1 || digits > 15) {
    throw std::invalid_argument("formatExponentField: value or digit count out of range");
  }
  // The engine's Ew.d writer at its narrowest width gives ".ddd...E+xx" (or
  // asterisks when the exponent needs three digits); the data files carry a
  // zero before the point.
  const bool negative = value < 0;
  // The writer's narrowest output is the sign, the point, the digits, and four more for E, the
  // exponent sign and two exponent digits. For three digits and a positive value that is 8, and
  // the added zero makes the body 9.
  const int bare = (negative ? 1 : 0) + 1 + digits + 4;
  std::string field;
  appendExponent(field, value, bare, digits);
  if (field.find('*') != std::string::npos) {
    throw std::invalid_argument("formatExponentField: the exponent of " + std::to_string(value) +
                                " needs three digits");
  }
  const std::string body = (negative ? "-0" : "0") + field.substr(negative ? 1 : 0);
  if (static_cast<int>(body.size()) > width) {
    throw std::invalid_argument("formatExponentField: " + body + " does not fit " + std::to_string(width) +
                                " characters");
  }
  return std::string(width - body.size(), ' ') + body;
}

double parseExponentField(const std::string& field) {
  const auto first = field.find_first_not_of(' ');
  if (first == std::string::npos) {
    throw std::invalid_argument("empty exponent field");
  }
  const std::string text = field.substr(first);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Only blanks may follow the number, so a field with trailing text throws.
  if (end == text.c_str() || text.find_first_not_of(' ', end - text.c_str()) != std::string::npos) {
    throw std::invalid_argument("not a number: '" + field + "'");
  }
  return value;
}
