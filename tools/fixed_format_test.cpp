#include "fixed_format.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(FixedFormat, WritesMantissaBelowOneRightAligned) {
  struct Case {
    double value;
    int width, digits;
    const char* text;
  };
  const Case cases[] = {
      {12.3, 9, 3, "0.123E+02"},    // exactly fills E9.3
      {12.3, 10, 3, " 0.123E+02"},  // E10.3 keeps one blank in front
      {0.0, 12, 5, " 0.00000E+00"},
      {1.0, 9, 3, "0.100E+01"},
      {0.001, 10, 3, " 0.100E-02"},
      {9.9996, 10, 3, " 0.100E+02"},  // rounding carries into the exponent
      {0.12345678, 13, 5, "  0.12346E+00"},
      {1.234e-12, 12, 4, "  0.1234E-11"},
      {-2.5, 10, 3, "-0.250E+01"},
      {14510.0, 12, 4, "  0.1451E+05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatExponentField(c.value, c.width, c.digits), c.text) << c.value;
  }
}

TEST(FixedFormat, RefusesWhatDoesNotFitTheField) {
  EXPECT_THROW(formatExponentField(-12.3, 9, 3), std::invalid_argument);
  EXPECT_THROW(formatExponentField(1e120, 12, 3), std::invalid_argument);  // three-digit exponent
  EXPECT_THROW(formatExponentField(5e-320, 12, 3), std::invalid_argument);
}

TEST(FixedFormat, ReadsBackWhatItWrites) {
  for (double v : {4.0e-3, 0.673, 80.8, 3.43617, 1.0 / 3.0}) {
    EXPECT_NEAR(parseExponentField(formatExponentField(v, 12, 5)), v, 5e-5 * v) << v;  // half a unit of 0.1xxxx
  }
  EXPECT_EQ(parseExponentField(formatExponentField(0.0, 12, 5)), 0.0);
  EXPECT_THROW(parseExponentField("   "), std::invalid_argument);
  EXPECT_THROW(parseExponentField(" 0.1E+0x"), std::invalid_argument);
}
