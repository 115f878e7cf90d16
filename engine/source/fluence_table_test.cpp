#include "fluence_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "expect_input_error.h"

namespace {

double total(const BinWeights& w) { return std::accumulate(w.begin(), w.end(), 0.0); }

double meanEnergy(const BinWeights& w) {
  double sum = 0;
  for (int i = 1; i <= kSpectrumBins; ++i) sum += w[size_t(i)] * 0.5 * i;
  return sum / total(w);
}

}  // namespace

// One energy goes to the grid energies on either side, so that the mean
// energy is the one asked for; an energy on the grid stays whole.
TEST(SpectrumTable, OneEnergyIsSharedBetweenItsGridNeighbours) {
  const struct {
    double kev;
    int low;
    double lowShare;
  } cases[] = {{56.4, 112, 0.2}, {56.0, 112, 1.0}, {5.0, 10, 1.0}, {150.0, 300, 1.0}, {149.75, 299, 0.5}};
  for (const auto& c : cases) {
    const BinWeights w = binWeightsOfEnergy(c.kev);
    EXPECT_NEAR(w[size_t(c.low)], c.lowShare, 1e-12) << c.kev;
    EXPECT_NEAR(total(w), 1.0, 1e-12) << c.kev;
    EXPECT_NEAR(meanEnergy(w), c.kev, 1e-12) << c.kev;
  }
}

// A table off the grid (the common 0.25 keV offsets) keeps its photon count
// and its mean energy; separators, a header, comments and blank lines are
// all read.
TEST(SpectrumTable, TableKeepsItsCountAndMeanEnergy) {
  const std::string text =
      "energy_keV,relative_fluence\r\n"
      "# a comment\n"
      "\n"
      "16.75,1.5\n"
      "17.25 2.5\n"
      "17.75\t3.0\n"
      "  150, 1e-3\n";
  const BinWeights w = binWeightsOfTable("s.csv", text);
  EXPECT_NEAR(total(w), 7.001, 1e-12);
  const double expectedMean = (16.75 * 1.5 + 17.25 * 2.5 + 17.75 * 3.0 + 150 * 1e-3) / 7.001;
  EXPECT_NEAR(meanEnergy(w), expectedMean, 1e-12);
  EXPECT_EQ(w[32], 0.0);  // 16.0 keV: below the table
  EXPECT_NEAR(w[33], 0.75, 1e-12);
  EXPECT_NEAR(w[300], 1e-3, 1e-15);
}

TEST(SpectrumTable, BadTablesNameTheLineAndTheReason) {
  const struct {
    const char* name;
    std::string text;
    int line;
    const char* reason;
  } cases[] = {
      {"three columns", "20,1\n21,1,1\n", 2, "two numbers"},
      {"text after the header", "keV,fluence\n20,1\nthirty,1\n", 3, "two numbers"},
      {"below 5 keV", "4.9,1\n", 1, "from 5 to 150 keV"},
      {"above 150 keV", "20,1\n150.5,1\n", 2, "from 5 to 150 keV"},
      {"negative fluence", "20,-1\n", 1, "from 0 up"},
      {"fluence not finite", "20,inf\n", 1, "from 0 up"},
      {"energy not a number", "20,1\nnan,1\n", 2, "from 5 to 150 keV"},
      {"no positive fluence", "20,0\n30,0\n", 0, "no positive fluence"},
      {"empty", "", 0, "no positive fluence"},
      {"sum beyond a double", "20,1e308\n20,1e308\n", 0, "too large to add up"},
  };
  for (const auto& c : cases)
    expectInputError([&] { binWeightsOfTable("s.csv", c.text); }, "s.csv", c.line, c.reason, c.name);
}

// The weights take the place of the spectrum: normalised, with the last
// simulated bin after the highest energy.
TEST(SpectrumTable, AppliedWeightsAreNormalisedWithTheirBinLimit) {
  auto conditions = std::make_unique<RunConditions>();
  conditions->spectrumWeight[200] = 5.0f;  // joken.dat's spectrum, replaced
  applyBinWeights(*conditions, binWeightsOfEnergy(56.4));
  EXPECT_EQ(conditions->binLimit, 114);
  EXPECT_EQ(conditions->spectrumWeight[200], 0.0f);
  EXPECT_NEAR(conditions->spectrumWeight[112], 0.2f, 1e-6);
  EXPECT_NEAR(conditions->spectrumWeight[113], 0.8f, 1e-6);
}
