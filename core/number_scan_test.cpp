#include "number_scan.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

namespace {

struct ScanCase {
  const char* text;
  bool accepted;
  double value;  // expected when accepted
  int consumed;  // characters read when accepted
};

TEST(NumberScan, ReadsTheNumberFormsOfAResultFile) {
  const ScanCase cases[] = {
      {".123E+02", true, 12.3, 8},
      {".000E+00", true, 0.0, 8},
      {".999E-30", true, 0.999e-30, 8},
      {"-.5E-01 rest", true, -0.05, 7},
      {"+60.0", true, 60.0, 5},
      {"60.", true, 60.0, 3},
      {".250", true, 0.25, 4},
      {"1", true, 1.0, 1},
      {".10E+09", true, 1e8, 7},
      {"1.5D+03", true, 1500.0, 7},
      {"2e3x", true, 2000.0, 3},
      {"0.1234567890123456789012", true, 0.1234567890123456789012, 24},
      {"123456789012345678901234", true, 123456789012345678901234.0, 24},
      {".123E+45", true, 0.123e45, 8},
      {"*********", false, 0, 0},
      {"NaN", false, 0, 0},
      {"E+02", false, 0, 0},
      {".", false, 0, 0},
      {"-", false, 0, 0},
      {".5E", false, 0, 0},
      {".5E+", false, 0, 0},
      {"1E+999", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    double value = -7.0;
    const bool accepted = scanNumber(p, c.text + std::strlen(c.text), value);
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(p - c.text, c.consumed);
    } else {
      EXPECT_EQ(p, c.text);
      EXPECT_EQ(value, -7.0);
    }
  }
}

// A number longer than any buffer is still one number, read whole.
TEST(NumberScan, ReadsNumbersOfAnyLength) {
  const std::string zeros(300, '0');
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"0." + zeros + "125E+301", 1.25},
      {"1" + zeros + "E-300", 1.0},
      {"-" + zeros + "2.5D0", -2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const char* p = c.text.data();
    double value = 0;
    ASSERT_TRUE(scanNumber(p, c.text.data() + c.text.size(), value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(p, c.text.data() + c.text.size());
  }
}

// Every value an E9.3 field can hold must come out as the correctly rounded
// double, the same as the standard library's conversion.
TEST(NumberScan, MatchesCorrectRoundingOverAllThreeDigitMantissas) {
  int mismatches = 0;
  for (int exponent = -40; exponent <= 40; ++exponent)
    for (int mantissa = 0; mantissa <= 999; ++mantissa) {
      char text[32];
      std::snprintf(text, sizeof text, ".%03dE%+03d", mantissa, exponent);
      const char* p = text;
      double value = 0;
      const char* end = text + std::strlen(text);
      double expected = 0;
      std::from_chars(text, end, expected);
      if (!scanNumber(p, end, value) || value != expected) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
