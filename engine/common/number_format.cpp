#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltaro {
namespace {

// |value| = 0.d1d2d3... x 10^point, digits without leading zeros ("0" for zero).
struct Decimal {
  std::string digits;
  int point = 1;
  bool negative = false;
};

Decimal toDecimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  double magnitude = std::fabs(value);
  if (magnitude == 0.0) {
    d.digits.assign(1, '0');
    return d;
  }
  char buffer[64];
  // Shortest representation that reads back to the same double: d.ddde+XX.
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
  for (const char* c = buffer; c != e; ++c) {
    if (*c != '.') d.digits.push_back(*c);
  }
  const char* exponent = e + 1;
  if (*exponent == '+') ++exponent;
  int power = 0;
  std::from_chars(exponent, end, power);
  d.point = power + 1;
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
// Returns true when the carry ran out of the leftmost digit ("99" -> "100"),
// in which case digits has one more digit than asked for.
bool roundDigits(std::string& digits, size_t keep) {
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (size_t i = keep; i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

bool allZero(std::string_view digits) { return digits.find_first_not_of('0') == std::string_view::npos; }

struct Pattern {
  std::string prefix, suffix;
  int intRequired = 0;   // '0' before the point
  int intTotal = 0;      // '0' and '#' before the point
  int fracRequired = 0;  // '0' after the point
  int fracTotal = 0;     // '0' and '#' after the point
  bool point = false;
  bool exponent = false;
  bool exponentPlus = false;  // "E+": the sign is always written
  char exponentLetter = 'E';
  int exponentDigits = 0;
};

bool isPlaceholder(char c) { return c == '0' || c == '#'; }

Pattern parsePattern(std::string_view p) {
  Pattern pat;
  size_t i = 0;
  while (i < p.size() && !isPlaceholder(p[i]) && p[i] != '.') pat.prefix += p[i++];
  // From the first '0' on, every integer position is written: "##0" needs one
  // digit, "0#" two.
  int firstZero = -1;
  for (; i < p.size() && isPlaceholder(p[i]); ++i) {
    if (p[i] == '0' && firstZero < 0) firstZero = pat.intTotal;
    ++pat.intTotal;
  }
  if (firstZero >= 0) pat.intRequired = pat.intTotal - firstZero;
  if (i < p.size() && p[i] == '.') {
    pat.point = true;
    for (++i; i < p.size() && isPlaceholder(p[i]); ++i) {
      ++pat.fracTotal;
      if (p[i] == '0') pat.fracRequired = pat.fracTotal;
    }
  }
  if (i + 1 < p.size() && (p[i] == 'E' || p[i] == 'e') && (p[i + 1] == '+' || p[i + 1] == '-')) {
    pat.exponent = true;
    pat.exponentLetter = p[i];
    pat.exponentPlus = p[i + 1] == '+';
    for (i += 2; i < p.size() && isPlaceholder(p[i]); ++i) ++pat.exponentDigits;
  }
  pat.suffix = std::string(p.substr(i));
  return pat;
}

std::string joinParts(const Pattern& pat, std::string integer, std::string fraction) {
  // Optional integer digits: drop leading zeros down to the required count.
  size_t first = integer.find_first_not_of('0');
  if (first == std::string::npos) first = integer.size();
  integer.erase(0, std::min(first, integer.size()));
  if (static_cast<int>(integer.size()) < pat.intRequired) {
    integer.insert(0, static_cast<size_t>(pat.intRequired) - integer.size(), '0');
  }
  // Optional decimals: drop trailing zeros down to the required count.
  while (static_cast<int>(fraction.size()) > pat.fracRequired && fraction.back() == '0') {
    fraction.pop_back();
  }
  std::string out = integer;
  if (pat.point) out += '.' + fraction;
  return out;
}

std::string formatFixed(const Decimal& d, const Pattern& pat, bool& zero) {
  std::string digits = d.digits;
  int point = d.point;
  if (point < 1) {
    digits.insert(0, static_cast<size_t>(1 - point), '0');
    point = 1;
  }
  if (roundDigits(digits, static_cast<size_t>(point + pat.fracTotal))) ++point;
  zero = allZero(digits);
  return joinParts(pat, digits.substr(0, static_cast<size_t>(point)), digits.substr(static_cast<size_t>(point)));
}

std::string formatScientific(const Decimal& d, const Pattern& pat, bool& zero) {
  int mantissaInt = std::max(pat.intTotal, 1);
  size_t significant = static_cast<size_t>(mantissaInt + pat.fracTotal);
  std::string digits = d.digits;
  int exponent = 0;
  zero = allZero(digits);
  if (zero) {
    digits.assign(significant, '0');
  } else {
    int point = d.point;
    if (roundDigits(digits, significant)) {
      digits.pop_back();
      ++point;
    }
    exponent = point - mantissaInt;
  }
  std::string out = joinParts(pat, digits.substr(0, static_cast<size_t>(mantissaInt)),
                              digits.substr(static_cast<size_t>(mantissaInt)));
  out += pat.exponentLetter;
  if (exponent < 0) {
    out += '-';
  } else if (pat.exponentPlus) {
    out += '+';
  }
  std::string e = std::to_string(std::abs(exponent));
  if (static_cast<int>(e.size()) < pat.exponentDigits) {
    e.insert(0, static_cast<size_t>(pat.exponentDigits) - e.size(), '0');
  }
  return out + e;
}

std::string nonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

std::string formatNumber(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return nonFinite(value);
  Pattern pat = parsePattern(pattern);
  Decimal d = toDecimal(value);
  bool zero = false;
  std::string body = pat.exponent ? formatScientific(d, pat, zero) : formatFixed(d, pat, zero);
  return pat.prefix + (d.negative && !zero ? "-" : "") + body + pat.suffix;
}

std::string formatPlain(double value) {
  if (!std::isfinite(value)) return nonFinite(value);
  Decimal d = toDecimal(value);
  if (allZero(d.digits)) return "0";
  constexpr size_t kSignificant = 15;
  if (d.digits.size() > kSignificant && roundDigits(d.digits, kSignificant)) {
    d.digits.pop_back();
    ++d.point;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::string sign = d.negative ? "-" : "";
  if (d.point < -3 || d.point > 15) {
    std::string out = sign + d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += '.' + d.digits.substr(1);
    int exponent = d.point - 1;
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 2) e.insert(0, 1, '0');
    return out + (exponent < 0 ? "E-" : "E+") + e;
  }
  std::string digits = d.digits;
  int point = d.point;
  if (point < 1) {
    digits.insert(0, static_cast<size_t>(1 - point), '0');
    point = 1;
  }
  if (static_cast<int>(digits.size()) < point) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  std::string out = sign + digits.substr(0, static_cast<size_t>(point));
  if (static_cast<int>(digits.size()) > point) out += '.' + digits.substr(static_cast<size_t>(point));
  return out;
}

std::string formatSigned(double value) {
  std::string plain = formatPlain(value);
  return plain.front() == '-' ? plain : ' ' + plain;
}

std::string formatPrinted(double value) { return formatSigned(value) + ' '; }

}  // namespace veltaro
