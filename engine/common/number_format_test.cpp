#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using veltaro::formatNumber;
using veltaro::formatPlain;
using veltaro::formatPrinted;
using veltaro::formatSigned;

namespace {

TEST(NumberFormat, Patterns) {
  struct Case {
    const char* name;
    double value;
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      // Fixed decimals, rounding half away from zero on the typed value.
      {"lung density", 0.25, "0.000", "0.250"},
      {"typed half rounds up", 2.675, "0.00", "2.68"},
      {"typed half rounds up, binary below", 1.005, "0.00", "1.01"},
      {"negative half rounds away", -2.675, "0.00", "-2.68"},
      {"below half", 2.6749, "0.00", "2.67"},
      {"tiny rounds up", 0.0005, "0.000", "0.001"},
      {"negative rounding to zero has no sign", -0.0004, "0.000", "0.000"},
      {"negative zero", -0.0, "0.000", "0.000"},
      // Leading zeros kept, integer part grows beyond the pattern.
      {"distance", 60, "000.0", "060.0"},
      {"small width", 5, "000.0", "005.0"},
      {"wide distance", 1234, "000.0", "1234.0"},
      {"negative distance", -10, "000.0", "-010.0"},
      {"carry into new digit", 999.95, "000.0", "1000.0"},
      {"carry with leading zeros", 9.96, "000.0", "010.0"},
      {"last direction", 20, "000", "020"},
      {"integer pattern rounds", 24.5, "000", "025"},
      {"first bin energy", 0.5, "0000.0", "0000.5"},
      {"last bin energy", 150, "0000.0", "0150.0"},
      {"profile thickness", 1.23456, "  00.0000", "  01.2346"},
      {"profile thickness from mm", 0.1 * 12.3456, "  00.0000", "  01.2346"},
      // Optional digits.
      {"dose zero", 0, "##0.0", "0.0"},
      {"dose two decimals", 12.34, "##0.0", "12.3"},
      {"dose three digits", 153, "##0.0", "153.0"},
      {"dose small", 0.05, "##0.0", "0.1"},
      {"header distance", 60, "#0.0", "60.0"},
      {"literal blanks kept", 40, "     #0.0", "     40.0"},
      {"no integer digit required", 0.5, "#.##", ".5"},
      {"optional decimals trimmed", 1.5, "0.0#", "1.5"},
      {"optional decimals used", 1.256, "0.0#", "1.26"},
      {"zero before hash required", 5, "0#", "05"},
      {"literal suffix", 7, "0 cm", "7 cm"},
      // Exponent forms.
      {"histories", 100000000, "0.000E+00", "1.000E+08"},
      {"histories rounded to four digits", 123456789, "0.000E+00", "1.235E+08"},
      {"mantissa carry raises exponent", 9999.5, "0.000E+00", "1.000E+04"},
      {"zero with exponent", 0, "0.000E+00", "0.000E+00"},
      {"negative exponent", 0.00012345, "0.000E+00", "1.235E-04"},
      {"three-digit exponent", 1e-100, "0.000E+00", "1.000E-100"},
      {"negative mantissa", -1500, "0.000E+00", "-1.500E+03"},
      {"weight with blanks", 0.0123, "  0.000E+00", "  1.230E-02"},
      {"empty bin", 0, "  0.000E+00", "  0.000E+00"},
      {"header histories", 100000000, "0.0E+00", "1.0E+08"},
      {"E- omits plus", 12, "0.0E-00", "1.2E01"},
      {"E- keeps minus", 0.12, "0.0E-00", "1.2E-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value, c.pattern), c.expected) << c.name;
}

TEST(NumberFormat, PlainForms) {
  const struct {
    const char* name;
    double value;
    const char* plain;
    const char* signedForm;
  } cases[] = {
      {"negative integer", -53.0, "-53", "-53"},
      {"zero", 0.0, "0", " 0"},
      {"negative zero", -0.0, "0", " 0"},
      {"one decimal", 52.8, "52.8", " 52.8"},
      {"pi as stored", 3.14159, "3.14159", " 3.14159"},
      {"half width", 160.0, "160", " 160"},
      {"binary sum shown as typed", 0.1 + 0.2, "0.3", " 0.3"},
      {"small fixed", 0.0001, "0.0001", " 0.0001"},
      {"small exponent", -1.5e-5, "-1.5E-05", "-1.5E-05"},
      {"large exponent", 1e16, "1E+16", " 1E+16"},
      {"fifteen digits", 123456789012345678.0, "1.23456789012346E+17", " 1.23456789012346E+17"},
      {"large fixed", 100000000.0, "100000000", " 100000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatPlain(c.value), c.plain) << c.name;
    EXPECT_EQ(formatSigned(c.value), c.signedForm) << c.name;
  }
}

TEST(NumberFormat, PrintedFormHasBlankOnBothSides) {
  EXPECT_EQ(formatPrinted(1), " 1 ");
  EXPECT_EQ(formatPrinted(-4), "-4 ");
}

TEST(NumberFormat, NonFiniteValuesAreNamed) {
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), "000.0"), "Infinity");
  EXPECT_EQ(formatNumber(std::nan(""), "0.000E+00"), "NaN");
}

}  // namespace
