#include "leading_number.h"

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
      in.next();
    }
    if (!digits.empty()) exponent = "e" + sign + digits;
  }

  std::string number = mantissa + exponent;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched: tell overflow from underflow by
    // the magnitude the exponent asks for.
    bool tiny = !exponent.empty() && exponent[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace veltaro
