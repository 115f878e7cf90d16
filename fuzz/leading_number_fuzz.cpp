// The entry boxes' leading-number rule against strtod of the same characters
// with the skipped blanks, tabs and line feeds taken out.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "leading_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = veltaro::leadingNumber(text);

  std::string squeezed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') squeezed += c;
  const size_t length = expect::plainNumberLength(squeezed);
  if (length == 0) {
    expect::check(value == 0.0, "no number but not 0: " + expect::shown(text));
    return 0;
  }
  const expect::Decimal d = expect::strtodOf(std::string_view(squeezed).substr(0, length));
  if (std::isinf(d.value)) {
    // Too large to hold: infinity, which the callers refuse as an input error.
    expect::check(value == d.value, "too large but not infinite: " + expect::shown(text));
  } else if (d.outOfRange) {
    // Too small: 0 (or the C library's subnormal).
    expect::check(value == 0.0 || value == d.value, "too small but not 0: " + expect::shown(text));
  } else {
    expect::check(value == d.value, "differs from strtod: " + expect::shown(text));
  }
  return 0;
}
