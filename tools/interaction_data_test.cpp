// Checks the shipped interaction-data files against xraylib through the
// lookups the engine makes in them.
#include "interaction_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "energy_transfer.h"
#include "fixed_format.h"
#include "materials.h"
#include "shipped_file.h"

namespace {

// A fixed-column record: field widths in order.
std::vector<double> fields(const std::string& line, std::initializer_list<int> widths) {
  std::vector<double> values;
  size_t pos = 0;
  for (int w : widths) {
    values.push_back(parseExponentField(line.substr(pos, w)));
    pos += w;
  }
  return values;
}

struct IcruTables {
  std::vector<float> energy, coherent, incoherent, photoelectric;  // keV, cm^2/g
  std::vector<float> x, F, S;
};

IcruTables readIcruSoft(const std::string& path = "data/ICRUSoft.dat") {
  const ShippedFile file = readShippedFile(path);
  EXPECT_TRUE(file.crlfThroughout);
  IcruTables t;
  const int n = std::stoi(file.lines.at(0));
  for (int i = 0; i < n; ++i) {
    const std::string& line = file.lines.at(2 + i);
    EXPECT_EQ(line.size(), 39u) << line;
    const auto v = fields(line, {9, 10, 10, 10});
    t.energy.push_back(float(v[0]) * 1000.0f);  // as the engine converts it
    t.coherent.push_back(float(v[1]));
    t.incoherent.push_back(float(v[2]));
    t.photoelectric.push_back(float(v[3]));
  }
  for (int i = 0; i < 45; ++i) {
    const std::string& line = file.lines.at(2 + n + i);
    EXPECT_EQ(line.size(), 34u) << line;
    const auto v = fields(line, {10, 12, 12});
    t.x.push_back(float(v[0]));
    t.F.push_back(float(v[1]));
    t.S.push_back(float(v[2]));
  }
  EXPECT_EQ(file.lines.size(), size_t(2 + n + 45));
  return t;
}

// The engine's log-log lookup: first row i >= 2 (1-based) whose energy exceeds
// E, interpolation between rows i - 1 and i in single precision.
float logLogLookup(const std::vector<float>& energy, const std::vector<float>& k, float E) {
  size_t i = 1;
  while (i + 1 < energy.size() && !(energy[i] > E)) {
    ++i;
  }
  const float f = (std::log(E) - std::log(energy[i - 1])) / (std::log(energy[i]) - std::log(energy[i - 1]));
  return std::exp(std::log(k[i - 1]) + (std::log(k[i]) - std::log(k[i - 1])) * f);
}

// The engine's linear lookup in the scattering-function table.
float linearLookup(const std::vector<float>& x, const std::vector<float>& y, float v) {
  size_t i = 1;
  while (i + 1 < x.size() && !(x[i] > v)) {
    ++i;
  }
  return y[i - 1] + (y[i] - y[i - 1]) / (x[i] - x[i - 1]) * (v - x[i - 1]);
}

// Each cross-section file in the ICRUSoft.dat layout and the material it holds.
struct CrossSectionFile {
  const char* path;
  const Material& (*material)();
};

void PrintTo(const CrossSectionFile& f, std::ostream* os) { *os << f.path; }

class CrossSectionFileTest : public testing::TestWithParam<CrossSectionFile> {};

INSTANTIATE_TEST_SUITE_P(ShippedMaterials, CrossSectionFileTest,
                         testing::Values(CrossSectionFile{"data/ICRUSoft.dat", icruSoftTissue},
                                         CrossSectionFile{"data/PMMA.dat", pmma},
                                         CrossSectionFile{"data/Air.dat", dryAir},
                                         CrossSectionFile{"data/Water.dat", water}));

}  // namespace

TEST_P(CrossSectionFileTest, CrossSectionsFollowXraylibWithinOnePercentFrom5To150keV) {
  const Material& material = GetParam().material();
  const IcruTables t = readIcruSoft(GetParam().path);
  ASSERT_LE(t.energy.size(), 35u);
  EXPECT_LT(t.energy.front(), 5.0f);
  EXPECT_GT(t.energy.back(), 150.0f);
  EXPECT_TRUE(std::is_sorted(t.energy.begin(), t.energy.end(), std::less_equal<float>()));

  struct Coefficient {
    const char* name;
    const std::vector<float>& table;
    double (*reference)(const Material&, double);
  };
  const Coefficient coefficients[] = {
      {"coherent", t.coherent, coherentMassCoefficient},
      {"incoherent", t.incoherent, incoherentMassCoefficient},
      {"photoelectric", t.photoelectric, photoelectricMassCoefficient},
  };
  for (const Coefficient& c : coefficients) {
    double worst = 0, worstAt = 0;
    for (int step = 0; step <= 1450; ++step) {
      const double E = 5.0 + 0.1 * step;
      const double lookedUp = logLogLookup(t.energy, c.table, float(E));
      const double error = std::fabs(lookedUp / c.reference(material, E) - 1.0);
      if (error > worst) {
        worst = error, worstAt = E;
      }
    }
    EXPECT_LT(worst, 0.01) << c.name << " at " << worstAt << " keV";
    std::printf("%-14s worst log-log lookup error %.3f %% at %.1f keV\n", c.name, 100 * worst, worstAt);
  }
}

TEST_P(CrossSectionFileTest, ScatteringFunctionsAreMonotoneAndFollowXraylibBetweenRows) {
  const IcruTables t = readIcruSoft(GetParam().path);
  EXPECT_EQ(t.x.front(), 0.0f);
  EXPECT_EQ(t.F.front(), 0.0f);
  EXPECT_EQ(t.S.front(), 0.0f);
  EXPECT_GT(t.x.back(), 10.0f);
  for (size_t i = 1; i < t.x.size(); ++i) {
    EXPECT_GT(t.x[i], t.x[i - 1]) << "row " << i + 1;
    EXPECT_GE(t.F[i], t.F[i - 1]) << "row " << i + 1;
    EXPECT_GE(t.S[i], t.S[i - 1]) << "row " << i + 1;
  }
  const float F45 = t.F.back(), S45 = t.S.back();

  // Reference F by the trapezoidal rule on a fine uniform grid, independent of
  // the generator's Simpson integration: F(x) = integral of FF^2 d(x'^2).
  const Material& tissue = GetParam().material();
  constexpr double h = 0.0005;
  const int points = int(std::ceil(t.x.back() / h)) + 1;
  std::vector<double> cumulative(points, 0.0);
  for (int k = 1; k < points; ++k) {
    const double a = (k - 1) * h, b = k * h;
    cumulative[k] =
        cumulative[k - 1] + 0.5 * (squaredFormFactor(tissue, a) + squaredFormFactor(tissue, b)) * (b * b - a * a);
  }
  const auto referenceF = [&](double x) {
    const int k = std::min(int(x / h), points - 2);
    const double a = k * h, b = a + h;
    return cumulative[k] + (cumulative[k + 1] - cumulative[k]) * (x * x - a * a) / (b * b - a * a);
  };

  double worstF = 0, worstFAt = 0, worstS = 0, worstSAt = 0;
  for (size_t i = 1; i < t.x.size(); ++i) {
    for (int j = 0; j < 20; ++j) {
      const double x = t.x[i - 1] + (t.x[i] - t.x[i - 1]) * j / 20.0;
      const double errF = std::fabs(linearLookup(t.x, t.F, float(x)) - referenceF(x)) / F45;
      if (errF > worstF) {
        worstF = errF, worstFAt = x;
      }
      if (x >= 0.002 && x < 10) {  // xraylib's S starts at 0.001; the engine asks below 10 only
        const double errS = std::fabs(linearLookup(t.x, t.S, float(x)) - incoherentScatteringFunction(tissue, x)) / S45;
        if (errS > worstS) {
          worstS = errS, worstSAt = x;
        }
      }
    }
  }
  // F is the cumulative distribution of the sampled x: its error over F45 is
  // the largest error in the probability of any range of x. S / S45 is the
  // acceptance ratio of the incoherent rejection.
  EXPECT_LT(worstF, 0.005) << "at x = " << worstFAt;
  EXPECT_LT(worstS, 0.005) << "at x = " << worstSAt;
  std::printf("F linear interpolation: worst |dF| / F45 = %.3f %% at x = %.3f\n", 100 * worstF, worstFAt);
  std::printf("S linear interpolation: worst |dS| / S45 = %.3f %% at x = %.3f\n", 100 * worstS, worstSAt);
}

TEST(PerBinFiles, HoldThreeHundredBinsInTheirFixedColumns) {
  struct Layout {
    const char* path;
    std::initializer_list<int> widths;
    size_t length;
  };
  const Layout layouts[] = {{"data/AirMUtr.dat", {9, 12}, 21},
                            {"data/PMMAMUen.dat", {9, 12}, 21},
                            {"data/WaterMUen.dat", {9, 12}, 21},
                            {"data/Mus.dat", {10, 13, 13, 13, 13}, 62}};
  for (const Layout& layout : layouts) {
    const ShippedFile file = readShippedFile(layout.path);
    EXPECT_TRUE(file.crlfThroughout) << layout.path;
    ASSERT_EQ(file.lines.size(), 300u) << layout.path;
    for (int bin = 1; bin <= 300; ++bin) {
      const std::string& line = file.lines[bin - 1];
      ASSERT_EQ(line.size(), layout.length) << layout.path << " line " << bin;
      const auto v = fields(line, layout.widths);
      // The energy, read but not used by the engine, has the format's three digits.
      EXPECT_NEAR(v[0], 0.5 * bin, 0.5 * bin * 5e-3) << layout.path << " line " << bin;
      for (size_t k = 1; k < v.size(); ++k) {
        EXPECT_GT(v[k], 0.0) << layout.path << " line " << bin << " field " << k + 1;
      }
    }
  }
}

TEST(PerBinFiles, CoefficientsAtTheBinEnergy) {
  const ShippedFile air = readShippedFile("data/AirMUtr.dat");
  const ShippedFile mus = readShippedFile("data/Mus.dat");
  ASSERT_EQ(air.lines.size(), 300u);
  ASSERT_EQ(mus.lines.size(), 300u);
  // xraylib's values at the bin energy 0.5 bin keV, cm^2/g: mu/rho of
  // aluminium and of ICRU soft tissue. The energy-absorption columns (dry air,
  // soft tissue) are the first-principles computation at the bin energy, which
  // EnergyAbsorption.* holds to the published coefficients.
  const struct {
    int bin;
    double aluminium, tissue;
  } cases[] = {
      {1, 6745.4, 3752.5}, {2, 1185.2, 3711.2}, {10, 193.4, 42.242},       {59, 1.1785, 0.38872},
      {60, 1.1284, 0.37902}, {119, 0.28102, 0.20567}, {200, 0.17042, 0.16931}, {300, 0.13785, 0.14917},
  };
  for (const auto& c : cases) {
    const double e = 0.5 * c.bin;
    const auto a = fields(air.lines[c.bin - 1], {9, 12});
    const double airExpected = energyAbsorptionMassCoefficient(dryAir(), e);
    EXPECT_NEAR(a[1], airExpected, 5e-4 * airExpected) << "bin " << c.bin;
    const auto m = fields(mus.lines[c.bin - 1], {10, 13, 13, 13, 13});
    EXPECT_NEAR(m[1], c.aluminium, 1e-4 * m[1]) << "bin " << c.bin;
    EXPECT_NEAR(m[2], c.aluminium * 2.699, 1e-4 * m[2]) << "bin " << c.bin;  // mu_f per cm, the column the engine uses
    EXPECT_NEAR(m[3], c.tissue, 1e-4 * m[3]) << "bin " << c.bin;
    const double tissueExpected = energyAbsorptionMassCoefficient(icruSoftTissue(), e);
    EXPECT_NEAR(m[4], tissueExpected, 1e-4 * tissueExpected) << "bin " << c.bin;
  }
}

// The shipped tables of the described phantoms' materials against published
// total attenuation coefficients (coherent included), cm^2/g, from the NIST
// tables of Hubbell and Seltzer (NISTIR 5632) for water and dry air: the
// composition, the generator and the engine's lookup together. PMMA has no
// independent figure here; its composition is checked against C5H8O2.
TEST(MaterialFiles, TotalAttenuationMatchesPublishedValues) {
  const struct {
    const char* path;
    double energy;  // keV
    double total;   // cm^2/g
  } cases[] = {
      {"data/Water.dat", 20, 0.8096}, {"data/Water.dat", 40, 0.2683}, {"data/Water.dat", 60, 0.2059},
      {"data/Water.dat", 100, 0.1707}, {"data/Air.dat", 20, 0.7779}, {"data/Air.dat", 40, 0.2485},
      {"data/Air.dat", 60, 0.1875},    {"data/Air.dat", 100, 0.1541},
  };
  for (const auto& c : cases) {
    const IcruTables t = readIcruSoft(c.path);
    const float E = float(c.energy);
    const double total = logLogLookup(t.energy, t.coherent, E) + logLogLookup(t.energy, t.incoherent, E) +
                         logLogLookup(t.energy, t.photoelectric, E);
    EXPECT_NEAR(total, c.total, 0.015 * c.total) << c.path << " at " << c.energy << " keV";
  }
}

TEST(MaterialFiles, PmmaIsMethylMethacrylateByMass) {
  // C5H8O2 from standard atomic weights.
  const double h = 8 * 1.008, c = 5 * 12.011, o = 2 * 15.999, sum = h + c + o;
  double fraction[9] = {};
  for (const ElementShare& e : pmma().elements) fraction[e.Z] += e.massFraction;
  EXPECT_NEAR(fraction[1], h / sum, 1e-4);
  EXPECT_NEAR(fraction[6], c / sum, 1e-4);
  EXPECT_NEAR(fraction[8], o / sum, 1e-4);
  EXPECT_DOUBLE_EQ(pmma().density, 1.19);
}

TEST(MaterialFiles, EnergyAbsorptionFilesFollowTheComputationAtTheBinEnergy) {
  const struct {
    const char* path;
    const Material& (*material)();
  } files[] = {{"data/PMMAMUen.dat", pmma}, {"data/WaterMUen.dat", water}};
  for (const auto& f : files) {
    const ShippedFile file = readShippedFile(f.path);
    ASSERT_EQ(file.lines.size(), 300u) << f.path;
    for (int bin : {10, 40, 60, 113, 200, 300}) {
      const auto v = fields(file.lines[bin - 1], {9, 12});
      const double expected = energyAbsorptionMassCoefficient(f.material(), 0.5 * bin);
      EXPECT_NEAR(v[1], expected, 1e-3 * expected) << f.path << " bin " << bin;
    }
  }
}
