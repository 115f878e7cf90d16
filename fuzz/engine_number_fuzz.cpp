// The engine's reading of one real (free format and fixed fields alike)
// against the C library's strtof, the correctly rounded 4-byte value.
#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "text_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int implied = data[0] % 5;  // implied decimals 0..4, as the fixed fields have
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  float value = -7.0f;
  const NumberStatus status = parseReal(text, implied, value);
  if (status != NumberStatus::Ok) expect::check(value == -7.0f, "a refusal changed the value");

  // Only the plain forms are compared (the engine also takes Q and a bare
  // exponent sign, which the C library does not know).
  if (text.empty() || expect::plainNumberLength(text) != text.size()) return 0;
  std::string plain(text);
  if (plain.find('.') == std::string::npos && implied > 0) {
    // Implied decimals: the mantissa's digits times ten to (exponent - implied).
    const size_t letter = plain.find_first_of("EeDd");
    const std::string mantissa = plain.substr(0, letter);
    long exponent = 0;
    if (letter != std::string::npos) {
      const std::string digits = plain.substr(letter + 1);
      const bool negative = !digits.empty() && digits[0] == '-';
      for (char c : digits)
        if (expect::isDigit(c) && exponent < 100000) exponent = exponent * 10 + (c - '0');
      if (negative) exponent = -exponent;
    }
    plain = mantissa + "e" + std::to_string(exponent - implied);
  }
  const expect::DecimalF d = expect::strtofOf(plain);
  if (std::isinf(d.value)) {
    expect::check(status == NumberStatus::OutOfRange, "overflow not refused: " + expect::shown(text));
    return 0;
  }
  expect::check(status == NumberStatus::Ok, "a plain number refused: " + expect::shown(text));
  if (d.outOfRange && std::fabs(d.value) < FLT_MIN)
    expect::check(value == 0.0f || value == d.value, "underflow read as neither 0 nor strtof: " + expect::shown(text));
  else
    expect::check(value == d.value, "differs from strtof: " + expect::shown(text));
  return 0;
}
