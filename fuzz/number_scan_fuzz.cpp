// The viewer's number scanner against the C library's strtod.
#include <cstdint>
#include <string_view>

#include "expect.h"
#include "number_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const char* p = text.data();
  double value = -7.0;
  const bool accepted = scanNumber(p, text.data() + text.size(), value);

  // An exponent letter must be followed by digits, or nothing is a number.
  const size_t length = expect::strictNumberLength(text);
  if (length == 0) {
    expect::check(!accepted && p == text.data() && value == -7.0, "not a number but accepted: " + expect::shown(text));
    return 0;
  }
  const expect::Decimal d = expect::strtodOf(text.substr(0, length));
  if (!d.outOfRange) expect::check(accepted, "a number in range refused: " + expect::shown(text));
  if (accepted) {
    expect::check(size_t(p - text.data()) == length, "consumed a different length: " + expect::shown(text));
    expect::check(value == d.value, "differs from strtod: " + expect::shown(text));
  } else {
    expect::check(p == text.data() && value == -7.0, "a refusal moved the pointer or the value");
  }
  return 0;
}
