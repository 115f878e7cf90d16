// The fluorescence lines of a material, held to published atomic data, and
// the chance of each per photoabsorption to the K shell's share of the
// absorption and its fluorescence yield.
#include "fluorescence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "xraylib_call.h"

namespace {

const Material kIodine{"iodine", {{53, 1.0}}, 4.93};

// Sums the chances of the lines whose energy lies in [low, high] at `energy`.
double chanceOfLines(const FluorescenceLines& f, float energy, double low, double high) {
  const int k = static_cast<int>(energy * 2.0f);
  double sum = 0;
  for (size_t l = 0; l < f.lines(); ++l)
    if (f.energy[l] >= low && f.energy[l] <= high && energy > f.threshold[l]) sum += f.chance[k * f.lines() + l];
  return sum;
}

}  // namespace

// Iodine's K lines and edge as measured: Kalpha2 28.3172, Kalpha1 28.6120,
// Kbeta3 32.2393, Kbeta1 32.2947 keV and the K edge at 33.1694 keV (J. A.
// Bearden, Rev. Mod. Phys. 39 (1967) 78; J. A. Bearden and A. F. Burr,
// ibid. 125; within 5 eV of R. D. Deslattes et al., Rev. Mod. Phys. 75
// (2003) 35). Its K fluorescence yield 0.882 (M. O. Krause, J. Phys. Chem.
// Ref. Data 8 (1979) 307).
TEST(Fluorescence, IodineLinesAsPublished) {
  const FluorescenceLines f = fluorescenceLinesOf(kIodine, 5.0);
  ASSERT_FALSE(f.empty());
  for (double published : {28.3172, 28.6120, 32.2393, 32.2947}) {
    SCOPED_TRACE(published);
    EXPECT_TRUE(std::any_of(f.energy.begin(), f.energy.end(), [&](float e) { return std::fabs(e - published) < 0.005; }));
  }
  for (size_t l = 0; l < f.lines(); ++l) {
    EXPECT_GE(f.energy[l], 5.0f);
    if (f.energy[l] > 20) EXPECT_NEAR(f.threshold[l], 33.1694, 0.005);
  }
  EXPECT_NEAR(xraylibCall("FluorYield", FluorYield, 53, K_SHELL), 0.882, 0.005);

  // Above the edge a photoabsorption is at the K shell with the chance
  // 1 - 1/J, J the jump of the photoabsorption cross section at the edge
  // (from the same cross sections the tables use), and a K vacancy emits a K
  // line with the fluorescence yield; below the edge no K line.
  const double edge = 33.1694;
  const double jump = xraylibCall("CS_Photo", CS_Photo, 53, edge + 0.001) /
                      xraylibCall("CS_Photo", CS_Photo, 53, edge - 0.001);
  EXPECT_NEAR(jump, 6.0, 0.5);  // 5.9 to 6.1 in the usual compilations
  const double expected = (1 - 1 / jump) * 0.882;
  // The K shell's share grows slowly above the edge (by 2.7 % up to 120 keV
  // in the library's partial cross sections), so the edge's figure holds near
  // it and is a lower bound further up.
  for (float e : {33.25f, 40.25f, 56.25f, 80.25f, 120.25f}) {
    SCOPED_TRACE(e);
    if (e < 45)
      EXPECT_NEAR(chanceOfLines(f, e, 20, 40), expected, 0.02 * expected);
    else {
      EXPECT_GT(chanceOfLines(f, e, 20, 40), 0.98 * expected);
      EXPECT_LT(chanceOfLines(f, e, 20, 40), 1.04 * expected);
    }
    // Kbeta over Kalpha about 0.22 (J. H. Scofield, At. Data Nucl. Data
    // Tables 14 (1974) 121).
    EXPECT_NEAR(chanceOfLines(f, e, 31, 34) / chanceOfLines(f, e, 28, 29), 0.22, 0.02);
  }
  EXPECT_EQ(chanceOfLines(f, 33.1f, 20, 40), 0.0);
  EXPECT_LT(fluorescenceEscape(f, 33.1f), 0.01f);  // only L lines of 5.0 to 5.2 keV below the K edge
  EXPECT_GT(fluorescenceLine(f, 33.2f, 0.0f), 28.0f);
  // A draw above every chance emits nothing; the escape is the lines' mean.
  EXPECT_EQ(fluorescenceLine(f, 56.4f, 0.99f), 0.0f);
  EXPECT_NEAR(fluorescenceEscape(f, 56.4f), expected * 29.0, 0.03 * expected * 29.0);
}

// In a mixture the lines of an element come with its share of the
// photoabsorption; materials of light elements only have no line at or
// above 5 keV (calcium's K lines are 3.7 keV), so nothing changes for them.
TEST(Fluorescence, MixturesAndLightMaterials) {
  const Material thyroid{"thyroid",
                         {{1, 0.104}, {6, 0.119}, {7, 0.024}, {8, 0.745}, {11, 0.002}, {15, 0.001}, {16, 0.001},
                          {17, 0.002}, {19, 0.001}, {53, 0.001}},
                         1.05};
  const FluorescenceLines mix = fluorescenceLinesOf(thyroid, 5.0);
  const FluorescenceLines pure = fluorescenceLinesOf(kIodine, 5.0);
  ASSERT_EQ(mix.lines(), pure.lines());
  for (float e : {40.25f, 56.25f}) {
    double photo = 0;
    for (const ElementShare& s : thyroid.elements) photo += s.massFraction * CS_Photo(s.Z, e, nullptr);
    const double share = 0.001 * CS_Photo(53, e, nullptr) / photo;
    EXPECT_NEAR(chanceOfLines(mix, e, 20, 40), share * chanceOfLines(pure, e, 20, 40), 1e-4 * share) << e;
    EXPECT_GT(share, 0.2) << "iodine's share of the thyroid's photoabsorption at " << e << " keV";
  }
  const Material bone{"bone", {{1, 0.034}, {6, 0.155}, {7, 0.042}, {8, 0.435}, {11, 0.001}, {12, 0.002}, {15, 0.103},
                               {16, 0.003}, {20, 0.225}}, 1.92};
  for (const Material& m : {icruSoftTissue(), dryAir(), pmma(), water(), bone})
    EXPECT_TRUE(fluorescenceLinesOf(m, 5.0).empty()) << m.name;
}
