#include "text_io.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace {

struct RealFieldCase {
  const char* line;
  int firstColumn, width, decimals;
  BlankField blank;
  NumberStatus status;
  float value;
};

TEST(TextIo, FixedRealFields) {
  const RealFieldCase cases[] = {
      {" .123E+02", 1, 9, 3, BlankField::IsError, NumberStatus::Ok, 12.3f},
      {"5.000E-02 1.000E+00", 1, 9, 3, BlankField::IsError, NumberStatus::Ok, 0.05f},
      {"5.000E-02 1.000E+00", 10, 10, 3, BlankField::IsError, NumberStatus::Ok, 1.0f},
      // Without a point the mantissa has the implied decimals, exponent or not.
      {" 1234E+02", 1, 9, 3, BlankField::IsError, NumberStatus::Ok, 123.4f},
      {"100.0  00.3000", 1, 5, 1, BlankField::IsZero, NumberStatus::Ok, 100.0f},
      {"  100 3000", 1, 5, 1, BlankField::IsZero, NumberStatus::Ok, 10.0f},
      {"  100  3000", 6, 9, 4, BlankField::IsZero, NumberStatus::Ok, 0.3f},
      {"12345", 1, 5, 4, BlankField::IsZero, NumberStatus::Ok, 1.2345f},
      // Blanks inside a field carry no value; an all-blank field is 0 or an error.
      {" 1 2.5", 1, 6, 1, BlankField::IsZero, NumberStatus::Ok, 12.5f},
      {"010.0", 6, 9, 4, BlankField::IsZero, NumberStatus::Ok, 0.0f},
      {"     ", 1, 5, 1, BlankField::IsError, NumberStatus::Empty, 0.0f},
      {"1.0", 1, 9, 3, BlankField::IsError, NumberStatus::Ok, 1.0f},
      // Other exponent forms.
      {"1.0+02", 1, 6, 0, BlankField::IsError, NumberStatus::Ok, 100.0f},
      {"1.0D-1", 1, 6, 0, BlankField::IsError, NumberStatus::Ok, 0.1f},
      {"-2.5e0", 1, 6, 0, BlankField::IsError, NumberStatus::Ok, -2.5f},
      // Correct rounding to the nearest 4-byte float.
      {"16384.1", 1, 7, 0, BlankField::IsError, NumberStatus::Ok, 16384.099609375f},
      {"1E-50", 1, 5, 0, BlankField::IsError, NumberStatus::Ok, 0.0f},
      // Not numbers.
      {"1E50", 1, 4, 0, BlankField::IsError, NumberStatus::OutOfRange, 0.0f},
      {"abc", 1, 3, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"1.2.3", 1, 5, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"1.0E", 1, 4, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"E5", 1, 2, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"inf", 1, 3, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"nan", 1, 3, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
      {"-", 1, 1, 0, BlankField::IsError, NumberStatus::Malformed, 0.0f},
  };
  for (const RealFieldCase& c : cases) {
    float value = -99.0f;
    const NumberStatus status = readRealField(c.line, c.firstColumn, c.width, c.decimals, c.blank, value);
    EXPECT_EQ(status, c.status) << '"' << c.line << "\" column " << c.firstColumn;
    if (status == NumberStatus::Ok) {
      EXPECT_EQ(value, c.value) << '"' << c.line << "\" column " << c.firstColumn;
    }
  }
}

TEST(TextIo, FreeFormatNumbers) {
  float real = 0;
  int integer = 0;
  EXPECT_EQ(readFreeInteger(" 1 ", 0, integer), NumberStatus::Ok);
  EXPECT_EQ(integer, 1);
  EXPECT_EQ(readFreeReal("0.250", 0, real), NumberStatus::Ok);
  EXPECT_EQ(real, 0.25f);
  EXPECT_EQ(readFreeReal("1.000E+08", 0, real), NumberStatus::Ok);
  EXPECT_EQ(real, 1e8f);
  EXPECT_EQ(readFreeReal("0010.0  1.234E-02 rest", 1, real), NumberStatus::Ok);
  EXPECT_EQ(real, 0.01234f);
  EXPECT_EQ(readFreeReal("\t3,4", 1, real), NumberStatus::Ok);
  EXPECT_EQ(real, 4.0f);
  EXPECT_EQ(readFreeReal("   ", 0, real), NumberStatus::Empty);
  EXPECT_EQ(readFreeReal("0.5", 1, real), NumberStatus::Empty);
  EXPECT_EQ(readFreeReal("2abc", 0, real), NumberStatus::Malformed);
  EXPECT_EQ(readFreeInteger("1.5", 0, integer), NumberStatus::Malformed);
  EXPECT_EQ(readFreeInteger("-7", 0, integer), NumberStatus::Ok);
  EXPECT_EQ(integer, -7);
  EXPECT_EQ(readFreeInteger("2147483648", 0, integer), NumberStatus::OutOfRange);
}

TEST(TextIo, IntegerFieldsReadBlanksAsZero) {
  const struct {
    const char* line;
    int first, width, value;
    NumberStatus status;
  } cases[] = {
      {"132", 2, 1, 3, NumberStatus::Ok},        {"1 3", 2, 1, 0, NumberStatus::Ok},
      {"13", 3, 1, 0, NumberStatus::Ok},         {" 5", 1, 2, 5, NumberStatus::Ok},
      {"1 2", 1, 3, 102, NumberStatus::Ok},      {" -5", 1, 3, -5, NumberStatus::Ok},
      {"1x3", 2, 1, 0, NumberStatus::Malformed},
  };
  for (const auto& c : cases) {
    int value = -99;
    EXPECT_EQ(readIntegerField(c.line, c.first, c.width, value), c.status) << c.line;
    if (c.status == NumberStatus::Ok) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

TEST(TextIo, NameFieldsAreThirtyBytesBlankPadded) {
  const auto text = [](const std::array<char, 30>& a) { return std::string(a.data(), a.size()); };
  EXPECT_EQ(text(readNameField("a.csv")), "a.csv" + std::string(25, ' '));
  EXPECT_EQ(text(readNameField("abcdefghijklmnopqrstuvwxyz.dos3")), "abcdefghijklmnopqrstuvwxyz.dos");
  EXPECT_EQ(text(readNameField("  x  ")), "  x" + std::string(27, ' '));
  EXPECT_EQ(text(readNameField("\x8c\x76\x8e\x5a.dos3")), "\x8c\x76\x8e\x5a.dos3" + std::string(21, ' '));
}

struct WriteCase {
  char kind;  // I, F or E
  double value;
  int width, decimals;
  const char* text;
};

TEST(TextIo, WrittenFields) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const WriteCase cases[] = {
      {'I', 9, 2, 0, " 9"},
      {'I', 23, 2, 0, "23"},
      {'I', 100, 2, 0, "**"},
      {'I', -5, 2, 0, "-5"},
      {'I', 301, 3, 0, "301"},
      {'F', 0.25, 5, 3, " .250"},
      {'F', 0.3, 5, 3, " .300"},
      {'F', 1.5, 5, 3, "1.500"},
      {'F', 0.0, 5, 3, " .000"},
      {'F', -0.25, 5, 3, "-.250"},
      {'F', 10.0, 5, 3, "*****"},
      {'F', 60.0, 5, 1, " 60.0"},
      {'F', 2.0, 5, 1, "  2.0"},
      {'F', 999.9, 5, 1, "999.9"},
      {'F', 999.96, 5, 1, "*****"},
      {'F', 1000.0, 5, 1, "*****"},
      {'F', 0.0625, 5, 3, " .062"},  // exact tie: to even
      {'F', 0.1235, 5, 3, " .123"},  // 0.1235f is slightly below 0.1235
      {'F', 0.2345, 5, 3, " .235"},  // 0.2345f is slightly above 0.2345
      {'F', nan, 5, 1, "*****"},
      {'E', 12.34, 9, 3, " .123E+02"},
      {'E', 0.0, 9, 3, " .000E+00"},
      {'E', 1e8, 8, 2, " .10E+09"},
      {'E', 9000, 8, 2, " .90E+04"},
      {'E', 1.0, 9, 3, " .100E+01"},
      {'E', 0.9996, 9, 3, " .100E+01"},  // rounding carries into the exponent
      {'E', 1.125, 9, 3, " .112E+01"},   // exact tie: to even
      {'E', 1.135, 9, 3, " .113E+01"},   // 1.135f is slightly below 1.135
      {'E', 0.05, 9, 3, " .500E-01"},
      {'E', -12.34, 9, 3, "-.123E+02"},
      {'E', 3.4028234663852886e38, 9, 3, " .340E+39"},
      {'E', 1.401298464324817e-45, 9, 3, " .140E-44"},
      {'E', inf, 9, 3, "*********"},
      {'E', nan, 9, 3, "*********"},
      {'E', -1.0, 7, 2, "*******"},  // the sign leaves no room
  };
  for (const WriteCase& c : cases) {
    std::string out = "<";
    if (c.kind == 'I') appendInteger(out, static_cast<long long>(c.value), c.width);
    if (c.kind == 'F') appendFixed(out, static_cast<float>(c.value), c.width, c.decimals);
    if (c.kind == 'E') appendExponent(out, static_cast<float>(c.value), c.width, c.decimals);
    EXPECT_EQ(out, std::string("<") + c.text) << c.kind << c.width << '.' << c.decimals << " of " << c.value;
  }
}

// The C library's "%.2E" of the float's exact value, rewritten as .dddE+XX.
std::string referenceE93(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2E", static_cast<double>(value));
  if (value == 0.0f) return " .000E+00";
  const int exponent = std::atoi(buffer + 5) + 1;
  char out[32];
  std::snprintf(out, sizeof out, " .%c%c%cE%c%02d", buffer[0], buffer[2], buffer[3], exponent < 0 ? '-' : '+',
                std::abs(exponent));
  return out;
}

TEST(TextIo, ExponentFieldMatchesExactDecimalConversion) {
  std::mt19937 generator(20261212);
  std::vector<float> values;
  // Random bit patterns over every positive finite float.
  std::uniform_int_distribution<uint32_t> bits(0, 0x7f7fffffu);
  for (int i = 0; i < 1000000; ++i) values.push_back(std::bit_cast<float>(bits(generator)));
  // Neighbours of the rounding boundaries d.dd5 x 10^k and of powers of ten.
  std::uniform_int_distribution<int> mantissa(100, 999);
  std::uniform_int_distribution<int> exponent(-40, 36);
  for (int i = 0; i < 200000; ++i) {
    const double boundary = (mantissa(generator) + (i % 2 ? 0.5 : 0.0)) * std::pow(10.0, exponent(generator));
    const float nearest = static_cast<float>(boundary);
    for (float v : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, 1e38f)})
      if (std::isfinite(v) && v > 0.0f) values.push_back(v);
  }
  int mismatches = 0;
  for (float v : values) {
    char field[9];
    writeExponent(field, v, 9, 3);
    const std::string expected = referenceE93(v);
    if (std::string(field, 9) != expected && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << std::string(field, 9) << " expected " << expected;
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size();
}

}  // namespace
