#include "number_scan.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Slow but exact path for long mantissas or large exponents: hands a
// normalised copy of the text (exponent letter E, no leading plus) to the
// standard library's correctly rounded conversion.
bool convertSlowly(const char* begin, const char* end, double& value) {
  // A number of any length is still a number: the rare one longer than the
  // buffer is copied to the heap.
  char buffer[128];
  std::string longText;
  char* text = buffer;
  if (std::size_t(end - begin) > sizeof buffer) {
    longText.resize(std::size_t(end - begin));
    text = longText.data();
  }
  std::size_t length = 0;
  for (const char* q = begin; q != end; ++q) {
    char c = *q;
    if (c == 'D' || c == 'd') c = 'E';
    if (c == '+' && q == begin) continue;
    text[length++] = c;
  }
  double parsed = 0.0;
  const auto [last, error] = std::from_chars(text, text + length, parsed);
  if (error != std::errc() || last != text + length) return false;
  value = parsed;
  return true;
}

}  // namespace

bool scanNumber(const char*& p, const char* end, double& value) {
  const char* q = p;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) negative = (*q++ == '-');

  std::uint64_t mantissa = 0;
  int significantDigits = 0;  // digits kept in the mantissa, leading zeros excluded
  int droppedDigits = 0;      // integer digits beyond what the mantissa holds
  int fractionDigits = 0;     // fraction digits kept in the mantissa
  int digits = 0;
  bool exact = true;

  for (; q != end && isDigit(*q); ++q, ++digits) {
    if (significantDigits < 19) {
      mantissa = mantissa * 10 + std::uint64_t(*q - '0');
      if (mantissa != 0) ++significantDigits;
    } else {
      ++droppedDigits;
      exact = false;
    }
  }
  if (q != end && *q == '.') {
    ++q;
    for (; q != end && isDigit(*q); ++q, ++digits) {
      if (significantDigits < 19) {
        mantissa = mantissa * 10 + std::uint64_t(*q - '0');
        if (mantissa != 0) ++significantDigits;
        ++fractionDigits;
      } else {
        exact = false;
      }
    }
  }
  if (digits == 0) return false;

  int exponent = 0;
  if (q != end && (*q == 'E' || *q == 'e' || *q == 'D' || *q == 'd')) {
    const char* e = q + 1;
    bool negativeExponent = false;
    if (e != end && (*e == '+' || *e == '-')) negativeExponent = (*e++ == '-');
    if (e == end || !isDigit(*e)) return false;
    for (; e != end && isDigit(*e); ++e) {
      if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
    }
    if (negativeExponent) exponent = -exponent;
    q = e;
  }

  const int decimalExponent = exponent + droppedDigits - fractionDigits;
  double result;
  if (exact && mantissa < (std::uint64_t(1) << 53) && decimalExponent >= -22 && decimalExponent <= 22) {
    // Both operands are exact doubles, so one division or multiplication
    // rounds once: the result is the correctly rounded value.
    result = double(mantissa);
    if (decimalExponent < 0)
      result /= exactPowersOfTen[-decimalExponent];
    else
      result *= exactPowersOfTen[decimalExponent];
    if (negative) result = -result;
  } else if (mantissa == 0 && exact) {
    result = negative ? -0.0 : 0.0;
  } else if (!convertSlowly(p, q, result)) {
    return false;
  }
  value = result;
  p = q;
  return true;
}
