// Checks the shipped sample spectrum files: the field layout the front end
// reads, and the physics of the spectra.
#include "xray_tube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixed_format.h"
#include "shipped_file.h"

namespace {

struct SpectrumFile {
  std::string comment;
  int lastDirection = -1;
  std::vector<double> distance, secondValue, aluminium;  // cm, mm, mm
  std::vector<double> energy;                            // keV per bin 1..300
  std::vector<std::vector<double>> fluence;              // [direction][bin - 1]
};

// Reads as the front end does: line 1 whole, then fields that end at a comma
// or a line end alike; three label fields skipped.
SpectrumFile readSpectrumFile(const ShippedFile& file) {
  SpectrumFile s;
  s.comment = file.lines.at(0);
  std::vector<std::string> tokens;
  for (size_t i = 1; i < file.lines.size(); ++i) {
    size_t start = 0;
    const std::string& line = file.lines[i];
    while (true) {
      const size_t comma = line.find(',', start);
      tokens.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  size_t next = 0;
  const auto number = [&] {
    const std::string& t = tokens.at(next++);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    EXPECT_TRUE(end != t.c_str() && *end == '\0') << "not a number: '" << t << "'";
    return v;
  };
  s.lastDirection = int(number());
  const int n = s.lastDirection + 1;
  ++next;
  for (int i = 0; i < n; ++i) s.distance.push_back(number());
  ++next;
  for (int i = 0; i < n; ++i) s.secondValue.push_back(number());
  ++next;
  for (int i = 0; i < n; ++i) s.aluminium.push_back(number());
  s.fluence.assign(n, {});
  for (int bin = 1; bin <= 300; ++bin) {
    s.energy.push_back(number());
    for (int i = 0; i < n; ++i) s.fluence[i].push_back(number());
  }
  EXPECT_EQ(next, tokens.size()) << "fields after the 300th energy row";
  return s;
}

// mu_f per bin, 1/cm, from the column of Mus.dat the engine reads.
std::vector<double> filterAttenuation() {
  const ShippedFile mus = readShippedFile("data/Mus.dat");
  std::vector<double> mu;
  for (const std::string& line : mus.lines) mu.push_back(parseExponentField(line.substr(23, 13)));
  return mu;
}

const double kVoltages[] = {80, 100, 120, 140};

}  // namespace

TEST(SampleSpectra, FollowTheSpectrumFileLayout) {
  for (double kV : kVoltages) {
    const std::string name = spectrumFileName(TubeSettings{kV});
    const ShippedFile file = readShippedFile("samples/" + name);
    EXPECT_TRUE(file.crlfThroughout) << name;
    EXPECT_EQ(file.lines.size(), 305u) << name;  // comment, N, three direction rows, 300 energy rows
    const SpectrumFile s = readSpectrumFile(file);
    EXPECT_NE(s.comment.find(std::to_string(int(kV)) + " kV"), std::string::npos) << s.comment;
    EXPECT_EQ(s.lastDirection, 20) << name;
    for (int i = 0; i <= 20; ++i) {
      EXPECT_DOUBLE_EQ(s.distance[i], i) << name;
      EXPECT_NEAR(s.aluminium[i], s.aluminium[0] + s.secondValue[i], 1.5e-3) << name;  // total = centre + bow-tie
    }
    for (int bin = 1; bin <= 300; ++bin) EXPECT_DOUBLE_EQ(s.energy[bin - 1], 0.5 * bin) << name;
  }
}

TEST(SampleSpectra, BowTiePathGrowsFromMillimetresToCentimetres) {
  const ShippedFile file = readShippedFile("samples/" + spectrumFileName(TubeSettings{120}));
  const SpectrumFile s = readSpectrumFile(file);
  EXPECT_GE(s.aluminium.front(), 2.0);
  EXPECT_LE(s.aluminium.front(), 10.0);
  EXPECT_GE(s.aluminium.back(), 30.0);
  EXPECT_LE(s.aluminium.back(), 80.0);  // inside the front end's direction graph
  for (int i = 1; i <= 20; ++i) EXPECT_GT(s.aluminium[i], s.aluminium[i - 1]);
}

TEST(SampleSpectra, DirectionsAreTheCentreAttenuatedByTheirExtraAluminium) {
  // The engine weights a ray by exp(-(L - L(1)) mu_f(i)); the sample spectra of
  // the outer directions must agree with that weighting.
  const std::vector<double> mu = filterAttenuation();
  ASSERT_EQ(mu.size(), 300u);
  for (double kV : kVoltages) {
    const SpectrumFile s = readSpectrumFile(readShippedFile("samples/" + spectrumFileName(TubeSettings{kV})));
    for (int i = 1; i <= 20; ++i) {
      const double extra = (s.aluminium[i] - s.aluminium[0]) / 10.0;  // cm
      for (int bin = 30; bin <= 300; bin += 7) {
        const double expected = s.fluence[0][bin - 1] * std::exp(-extra * mu[bin - 1]);
        // Printed digits: fluences 6, mu_f 5, paths 0.001 mm (for both the
        // centre and direction i).
        const double tolerance = 2e-5 + extra * mu[bin - 1] * 5e-5 + 2 * 0.5e-4 * mu[bin - 1];
        EXPECT_NEAR(s.fluence[i][bin - 1], expected, tolerance * expected + 1e-20)
            << kV << " kV direction " << i << " bin " << bin;
      }
    }
  }
}

TEST(SampleSpectra, EndAtTheTubeVoltageAndCarryTheTungstenKLines) {
  double previousMean = 0;
  for (double kV : kVoltages) {
    const SpectrumFile s = readSpectrumFile(readShippedFile("samples/" + spectrumFileName(TubeSettings{kV})));
    const std::vector<double>& centre = s.fluence[0];
    double peak = 0, photons = 0, energy = 0;
    for (int bin = 1; bin <= 300; ++bin) {
      const double f = centre[bin - 1];
      EXPECT_GE(f, 0.0);
      if (0.5 * bin - 0.25 >= kV) {  // the bin lies wholly above the tube voltage
        EXPECT_EQ(f, 0.0) << kV << " kV bin " << bin;
      }
      peak = std::max(peak, f);
      photons += f;
      energy += f * 0.5 * bin;
    }
    EXPECT_DOUBLE_EQ(peak, 1.0) << kV;
    EXPECT_GT(centre[int(kV / 0.5) - 2], 0.0) << "bremsstrahlung reaches the tube voltage";
    // K alpha 1 (59.3 keV) and K alpha 2 (58.0 keV) stand clearly above their
    // neighbours; K beta (67.2 keV) too.
    for (int bin : {119, 116, 134}) {
      EXPECT_GT(centre[bin - 1], 1.5 * centre[bin - 3]) << kV << " kV bin " << bin;
    }
    // Filtration removes the soft part; the mean energy grows with the voltage.
    EXPECT_LT(centre[19], 1e-3) << kV << " kV at 10 keV";
    const double mean = energy / photons;
    EXPECT_GT(mean, previousMean) << kV;
    EXPECT_GT(mean, 0.4 * kV) << kV;
    EXPECT_LT(mean, 0.7 * kV) << kV;
    std::printf("%3.0f kV: mean energy %.1f keV\n", kV, mean);
    previousMean = mean;
  }
}

TEST(SampleSpectra, HalfValueLayersAreThoseOfCtBeams) {
  // Air-kerma half-value layer in aluminium of the central spectrum, from the
  // shipped coefficient files; CT beams of these voltages lie at roughly
  // 4-6, 5-8, 6-9.5 and 7-11 mm Al.
  struct Case {
    double kV, lowest, highest;  // mm Al
  };
  const Case cases[] = {{80, 4.0, 6.5}, {100, 5.0, 8.0}, {120, 6.0, 9.5}, {140, 7.0, 11.0}};
  const std::vector<double> mu = filterAttenuation();
  std::vector<double> muen;
  for (const std::string& line : readShippedFile("data/AirMUtr.dat").lines) {
    muen.push_back(parseExponentField(line.substr(9, 12)));
  }
  ASSERT_EQ(muen.size(), 300u);
  for (const Case& c : cases) {
    const SpectrumFile s = readSpectrumFile(readShippedFile("samples/" + spectrumFileName(TubeSettings{c.kV})));
    const auto kerma = [&](double cm) {
      double k = 0;
      for (int bin = 1; bin <= 300; ++bin) {
        k += s.fluence[0][bin - 1] * 0.5 * bin * muen[bin - 1] * std::exp(-mu[bin - 1] * cm);
      }
      return k;
    };
    double low = 0, high = 3;  // cm
    for (int i = 0; i < 50; ++i) {
      const double mid = 0.5 * (low + high);
      (kerma(mid) > 0.5 * kerma(0) ? low : high) = mid;
    }
    const double hvl = 10 * low;  // mm
    EXPECT_GE(hvl, c.lowest) << c.kV << " kV";
    EXPECT_LE(hvl, c.highest) << c.kV << " kV";
    std::printf("%3.0f kV: half-value layer %.2f mm Al\n", c.kV, hvl);
  }
}
