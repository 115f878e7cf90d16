#include "fixed_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

std::string formatExponentField(double value, int width, int digits) {
  if (!std::isfinite(value) || digits < 1 || digits > 15) {
    throw std::invalid_argument("formatExponentField: value or digit count out of range");
  }
  std::string body;
  if (value == 0.0) {
    body = "0." + std::string(digits, '0') + "E+00";
  } else {
    // printf rounds correctly to `digits` significant digits as d.ddd...E±xx;
    // shifting the point one place left gives the 0.ddd form with exponent + 1.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, std::fabs(value));
    std::string text(buffer);
    const auto e = text.find('E');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(1, 1);  // drop the point: "1.234" -> "1234"
    const int exponent = std::atoi(text.c_str() + e + 1) + 1;
    if (std::abs(exponent) > 99) {
      throw std::invalid_argument("formatExponentField: exponent of " + text + " needs three digits");
    }
    char expText[16];
    std::snprintf(expText, sizeof expText, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body = std::string(value < 0 ? "-" : "") + "0." + mantissa + expText;
  }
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
  if (end == text.c_str() || text.find_first_not_of(' ', end - text.c_str()) != std::string::npos) {
    throw std::invalid_argument("not a number: '" + field + "'");
  }
  return value;
}
