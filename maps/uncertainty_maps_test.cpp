#include "uncertainty_maps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(UncertaintyMaps, RelativeUncertaintyAndItsColour) {
  const double nan = std::nan("");
  const struct {
    double dose, sd, percent;  // NaN: not known
  } cases[] = {
      {0.5, 0.006, 1.2},  {0.25, 0.0, 0.0},  {0.01, 0.0125, 125.0}, {0.0, 0.001, nan},
      {-0.1, 0.001, nan}, {0.3, nan, nan},   {0.3, -0.01, nan},     {0.3, INFINITY, nan},
  };
  for (const auto& c : cases) {
    const double percent = relativeUncertaintyPercent(c.dose, c.sd);
    if (std::isnan(c.percent))
      EXPECT_TRUE(std::isnan(percent)) << c.dose << " " << c.sd;
    else
      EXPECT_NEAR(percent, c.percent, 1e-12) << c.dose << " " << c.sd;
  }

  // White at 0, darker as the uncertainty grows, the top colour at and above
  // the scale's top, grey when not known.
  EXPECT_EQ(uncertaintyColour(0.0, 5.0), qRgb(255, 255, 255));
  EXPECT_EQ(uncertaintyColour(5.0, 5.0), qRgb(0, 80, 160));
  EXPECT_EQ(uncertaintyColour(50.0, 5.0), uncertaintyColour(5.0, 5.0));
  EXPECT_EQ(uncertaintyColour(nan, 5.0), kUnknownUncertaintyColour);
  EXPECT_EQ(uncertaintyColour(1.0, nan), kUnknownUncertaintyColour);
  int previous = 256;
  for (double p = 0.0; p <= 5.0; p += 0.25) {
    const int red = qRed(uncertaintyColour(p, 5.0));
    EXPECT_LT(red, previous) << p;
    previous = red;
  }
}

// The scale's top is the round figure above the 95th percentile of the
// kind's cells with dose, over every slab.
TEST(UncertaintyMaps, EachKindGetsItsOwnRoundScale) {
  DoseCube dose, sd;
  for (int slab = 1; slab <= DoseCube::slabs; ++slab)
    for (int row = 1; row <= DoseCube::rows; ++row)
      for (int column = 1; column <= DoseCube::columns; ++column) {
        const bool inside = column <= 100;  // the rest has no dose
        for (int kind = 0; kind < 3; ++kind) dose.at(kind, column, slab, row) = inside ? 0.5 : 0.0;
        // Total: 0.6 % everywhere; primary: 3 % but 40 % in the noisiest
        // 2 % of cells (the top colour for those); scattered: 4 %, but 30 %
        // in the last two slabs, a tenth of the cells.
        sd.at(0, column, slab, row) = 0.003;
        sd.at(1, column, slab, row) = row <= 2 ? 0.2 : 0.015;
        sd.at(2, column, slab, row) = slab >= 19 ? 0.15 : 0.02;
        if (!inside) sd.at(1, column, slab, row) = 9.0;  // no dose: never counts
      }
  EXPECT_EQ(uncertaintyFullScale(dose, sd, 0), 1.0);
  EXPECT_EQ(uncertaintyFullScale(dose, sd, 1), 5.0);
  EXPECT_EQ(uncertaintyFullScale(dose, sd, 2), 50.0);
  const std::array<double, 3> all = uncertaintyFullScales(dose, sd);
  EXPECT_EQ(all[0], 1.0);
  EXPECT_EQ(all[1], 5.0);

  // A kind with no known uncertainty (the total without its own file).
  for (double& v : sd.values) v = std::nan("");
  EXPECT_TRUE(std::isnan(uncertaintyFullScale(dose, sd, 0)));
  DoseCube none;
  EXPECT_TRUE(std::isnan(uncertaintyFullScale(none, none, 1)));
}

}  // namespace
