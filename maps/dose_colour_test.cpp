#include "dose_colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DoseColour, WhiteToRedScale) {
  struct Case {
    double dose;
    int level;
  };
  const Case cases[] = {
      {0.0, 255},                                // white
      {0.5, 127},                                // 50 %: 127.5 floors to 127
      {0.01, 252},                               // 1 %: 252.45
      {0.996, 1},                                // just below the red limit
      {0.9961, 0},                               // above 100 - 100/255 % is pure red
      {1.0, 0},          {1.3, 0}, {-0.2, 255},  // impossible dose: kept white, not wrapped
      {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dose);
    EXPECT_EQ(doseColourLevel(c.dose), c.level);
    EXPECT_EQ(doseColour(c.dose), qRgb(255, c.level, c.level));
  }
}

}  // namespace
