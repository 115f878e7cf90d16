#include "leading_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace veltaro {
namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the characters of the number with the skipped characters removed.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  char peek() {
    while (pos_ < text_.size() && skipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void next() { ++pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The decimal order of magnitude of the digits `mantissa` (with at most one
// ".") times ten to `exponent`: the value lies in [10^(order-1), 10^order).
// Only called for a mantissa with a non-zero digit.
long decimalOrder(const std::string& mantissa, long exponent) {
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string::npos) return 0;
  const long integerDigits = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point - 1);
  return integerDigits + exponent;
}

}  // namespace

double leadingNumber(std::string_view text) {
  Reader in(text);
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.next();
  }
  std::string mantissa;
  bool anyDigit = false;
  while (isDigit(in.peek())) {
    mantissa += in.peek();
    anyDigit = true;
    in.next();
  }
  if (in.peek() == '.') {
    mantissa += '.';
    in.next();
    while (isDigit(in.peek())) {
      mantissa += in.peek();
      anyDigit = true;
      in.next();
    }
  }
  if (!anyDigit) return 0.0;

  std::string exponent;
  long exponentValue = 0;  // saturated: any exponent this large is out of range anyway
  char e = in.peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    in.next();
    std::string sign;
    if (in.peek() == '+' || in.peek() == '-') {
      sign = in.peek();
      in.next();
    }
    std::string digits;
    while (isDigit(in.peek())) {
      digits += in.peek();
      if (exponentValue < 100000) exponentValue = exponentValue * 10 + (in.peek() - '0');
      in.next();
    }
    if (!digits.empty()) exponent = "e" + sign + digits;
    if (sign == "-") exponentValue = -exponentValue;
  }

  std::string number = mantissa + exponent;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched: tell overflow from underflow by
    // the value's decimal order of magnitude, not by the exponent alone
    // ("1000e-310" is in range, "0.0001e-305" is not).
    value = decimalOrder(mantissa, exponent.empty() ? 0 : exponentValue) > 0 ? std::numeric_limits<double>::infinity()
                                                                             : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace veltaro
