#include "interactions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "synthetic_run.h"

namespace {

std::unique_ptr<InteractionTables> syntheticTables() {
  auto t = std::make_unique<InteractionTables>();
  synthetic::fillTables(*t);
  return t;
}

// Pearson's chi-square of observed counts against expected probabilities;
// bins expecting fewer than 5 counts are pooled into one.
struct ChiSquare {
  double value = 0;
  int degrees = 0;
};

ChiSquare chiSquare(const std::vector<long>& observed, const std::vector<double>& probability) {
  double total = 0, probabilitySum = 0;
  for (long o : observed) total += static_cast<double>(o);
  for (double p : probability) probabilitySum += p;
  ChiSquare result;
  double pooledObserved = 0, pooledExpected = 0;
  int bins = 0;
  for (size_t i = 0; i < observed.size(); ++i) {
    const double expected = total * probability[i] / probabilitySum;
    if (expected < 5.0) {
      pooledObserved += static_cast<double>(observed[i]);
      pooledExpected += expected;
      continue;
    }
    const double d = static_cast<double>(observed[i]) - expected;
    result.value += d * d / expected;
    ++bins;
  }
  if (pooledExpected >= 5.0) {
    const double d = pooledObserved - pooledExpected;
    result.value += d * d / pooledExpected;
    ++bins;
  } else if (pooledObserved > 3.0 * pooledExpected + 10.0) {
    result.value += 1e9;  // counts where the distribution has next to none
  }
  result.degrees = bins - 1;
  return result;
}

// A bound that a chi-square of k degrees of freedom exceeds with a probability
// of roughly 1e-4 (Wilson-Hilferty, z = 3.7).
double chiSquareBound(int k) {
  const double a = 2.0 / (9.0 * k);
  const double c = 1.0 - a + 3.7 * std::sqrt(a);
  return k * c * c * c;
}

// Integral of f over [a, b] by Simpson's rule on 400 intervals.
double integrate(const std::function<double(double)>& f, double a, double b) {
  const int n = 400;
  const double h = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
  return sum * h / 3.0;
}

// The tabulated scattering function, interpolated linearly in x.
double tabulatedS(const InteractionTables& t, double x) {
  for (int i = 2; i <= kScatteringRows; ++i)
    if (t.scattering[i].x > x) {
      const ScatteringRow& a = t.scattering[i - 1];
      const ScatteringRow& b = t.scattering[i];
      return a.S + (b.S - a.S) * (x - a.x) / (b.x - a.x);
    }
  return t.S45;
}

TEST(InteractionData, LogLogInterpolationReproducesPowerLawsBetweenAndBeyondRows) {
  const auto t = syntheticTables();
  // The synthetic coefficients are power laws of the energy, which log-log
  // interpolation and extrapolation reproduce exactly in real arithmetic.
  for (float e : {0.8f, 1.0f, 3.0f, 5.0f, 7.3f, 30.0f, 59.5f, 60.0f, 119.5f, 150.0f, 200.0f, 250.0f}) {
    const InteractionData d = interactionData(*t, e);
    const double coh = synthetic::coherentAt(e), inc = synthetic::incoherentAt(e), pho = synthetic::photoelectricAt(e);
    EXPECT_NEAR(d.coherent, coh, 2e-5 * coh) << e << " keV";
    EXPECT_NEAR(d.incoherent, inc, 2e-5 * inc) << e << " keV";
    EXPECT_NEAR(d.photoelectric, pho, 2e-5 * pho) << e << " keV";
    const double total = coh + inc + pho;
    EXPECT_NEAR(d.total, total, 2e-5 * total) << e << " keV";
    EXPECT_NEAR(d.photoThreshold, pho / total, 2e-6) << e << " keV";
    EXPECT_NEAR(d.coherentThreshold, (coh + pho) / total, 2e-6) << e << " keV";
  }
}

TEST(InteractionData, AnEnergyOnARowGivesThatRowsCoefficients) {
  const auto t = syntheticTables();
  for (int i = 1; i < t->crossSectionRows; ++i) {
    const CrossSectionRow& row = t->crossSection[i];
    const InteractionData d = interactionData(*t, row.energy);
    EXPECT_FLOAT_EQ(d.coherent, row.coherent) << "row " << i;
    EXPECT_FLOAT_EQ(d.incoherent, row.incoherent) << "row " << i;
    EXPECT_FLOAT_EQ(d.photoelectric, row.photoelectric) << "row " << i;
  }
}

TEST(InteractionData, PrecomputedLogarithmsGiveTheSameBits) {
  const auto t = syntheticTables();
  const CrossSectionLogs logs = crossSectionLogs(*t);
  int differ = 0;
  for (float e = 0.7f; e < 260.0f; e = std::nextafter(e * 1.0007f, 1e9f)) {
    const InteractionData a = interactionData(*t, e), b = interactionData(*t, logs, e);
    differ += std::memcmp(&a, &b, sizeof a) != 0;
  }
  for (int i = 1; i <= t->crossSectionRows; ++i) {
    const float e = t->crossSection[i].energy;
    const InteractionData a = interactionData(*t, e), b = interactionData(*t, logs, e);
    differ += std::memcmp(&a, &b, sizeof a) != 0;
  }
  EXPECT_EQ(differ, 0);
}

struct HistogramCase {
  float energy;  // keV
  int samples;
};

TEST(SampleIncoherent, AngleAndEnergyFollowKleinNishinaTimesTheScatteringFunction) {
  const auto t = syntheticTables();
  const int bins = 24;
  for (const HistogramCase c :
       {HistogramCase{12.0f, 200000}, HistogramCase{40.0f, 200000}, HistogramCase{140.0f, 200000}}) {
    const double e = c.energy, kappa = 511.0 / e;
    // Differential cross section per unit cos(Theta): Klein-Nishina with the
    // incoherent scattering function, which only applies below x = 10.
    auto density = [&](double mu) {
      const double p = 1.0 / (1.0 + (1.0 - mu) / kappa);
      const double kn = p * p * (p + 1.0 / p - (1.0 - mu * mu));
      const double x = std::sqrt((1.0 - mu) / 2.0) * e / 12.4;
      const double s = x < 10.0 ? std::min(tabulatedS(*t, x) / t->S45, 1.0) : 1.0;
      return kn * s;
    };
    const double lowest = e / (1.0 + 2.0 * e / 511.0);
    auto cosineOfEnergy = [&](double ep) { return 1.0 - kappa * (e / ep - 1.0); };

    std::vector<long> byCosine(bins), byEnergy(bins);
    RandomState random;
    seedGenerator(random);
    int energyMismatch = 0;
    for (int n = 0; n < c.samples; ++n) {
      const ScatterSample s = sampleIncoherent(*t, random, c.energy);
      const int ic = std::min(bins - 1, static_cast<int>((s.cosAngle + 1.0) / 2.0 * bins));
      const int ie = std::min(bins - 1, std::max(0, static_cast<int>((s.energy - lowest) / (e - lowest) * bins)));
      ++byCosine[ic];
      ++byEnergy[ie];
      const double compton = e / (1.0 + (1.0 - s.cosAngle) * e / 511.0);
      if (std::fabs(s.energy - compton) > 1e-4 * e) ++energyMismatch;
    }
    std::vector<double> pCosine(bins), pEnergy(bins);
    for (int b = 0; b < bins; ++b) {
      pCosine[b] = integrate(density, -1.0 + 2.0 * b / bins, -1.0 + 2.0 * (b + 1) / bins);
      const double e0 = lowest + (e - lowest) * b / bins, e1 = lowest + (e - lowest) * (b + 1) / bins;
      pEnergy[b] = integrate(density, cosineOfEnergy(e0), cosineOfEnergy(e1));
    }
    const ChiSquare cc = chiSquare(byCosine, pCosine);
    const ChiSquare ce = chiSquare(byEnergy, pEnergy);
    EXPECT_LT(cc.value, chiSquareBound(cc.degrees)) << c.energy << " keV, cos(Theta), " << cc.degrees << " dof";
    EXPECT_LT(ce.value, chiSquareBound(ce.degrees)) << c.energy << " keV, E', " << ce.degrees << " dof";
    EXPECT_EQ(energyMismatch, 0) << c.energy << " keV: E' is the Compton energy of the sampled angle";
  }
}

TEST(SampleCoherent, AngleFollowsTheRayleighFactorTimesTheFormFactorDensity) {
  const auto t = syntheticTables();
  const int bins = 40;
  for (const HistogramCase c :
       {HistogramCase{5.0f, 200000}, HistogramCase{20.0f, 200000}, HistogramCase{80.0f, 200000}}) {
    const double e = c.energy;
    // The F column is the cumulative distribution of x, interpolated linearly:
    // its density is constant between rows. The angle follows from
    // x = sin(Theta / 2) E / 12.4, weighted by (1 + cos^2 Theta).
    auto xDensity = [&](double x) {
      for (int i = 2; i <= kScatteringRows; ++i)
        if (t->scattering[i].x > x)
          return (t->scattering[i].F - t->scattering[i - 1].F) / double(t->scattering[i].x - t->scattering[i - 1].x);
      return 0.0;
    };
    auto xOfCosine = [&](double mu) { return std::sqrt((1.0 - mu) / 2.0) * e / 12.4; };
    auto weightOverX = [&](double x) {
      const double h = x * 12.4 / e, mu = 1.0 - 2.0 * h * h;
      return xDensity(x) * (1.0 + mu * mu);
    };
    std::vector<long> observed(bins);
    RandomState random;
    seedGenerator(random);
    for (int n = 0; n < c.samples; ++n) {
      const ScatterSample s = sampleCoherent(*t, random, c.energy);
      EXPECT_EQ(s.energy, c.energy);
      ++observed[std::min(bins - 1, static_cast<int>((s.cosAngle + 1.0) / 2.0 * bins))];
    }
    std::vector<double> p(bins);
    for (int b = 0; b < bins; ++b) {
      const double mu0 = -1.0 + 2.0 * b / bins, mu1 = -1.0 + 2.0 * (b + 1) / bins;
      // Integrate piecewise between the table's x values, where the density jumps.
      double lo = xOfCosine(mu1), hi = xOfCosine(mu0), sum = 0;
      for (int i = 1; i <= kScatteringRows && lo < hi; ++i) {
        const double edge = t->scattering[i].x;
        if (edge <= lo) continue;
        const double top = std::min(edge, hi);
        sum += integrate(weightOverX, lo, top);
        lo = top;
      }
      p[b] = sum;
    }
    const ChiSquare cs = chiSquare(observed, p);
    EXPECT_LT(cs.value, chiSquareBound(cs.degrees)) << c.energy << " keV, " << cs.degrees << " dof";
  }
}

PhotonState photonWithDirection(float cosTheta, float sinTheta, float cosPhi, float sinPhi) {
  PhotonState p{};
  p.cosTheta = cosTheta, p.sinTheta = sinTheta, p.cosPhi = cosPhi, p.sinPhi = sinPhi;
  return p;
}

struct Direction {
  double x, y, z;
};
Direction directionOf(const PhotonState& p) {
  return {double(p.sinTheta) * p.cosPhi, double(p.cosTheta), double(p.sinTheta) * p.sinPhi};
}

TEST(RotateDirection, TurnsByTheScatteringAngleAtAUniformAzimuth) {
  const float r = std::sqrt(0.5f);
  const PhotonState starts[] = {
      photonWithDirection(0.6f, 0.8f, 0.28f, 0.96f),                                                     // general
      photonWithDirection(-0.3f, std::sqrt(0.91f), -r, r), photonWithDirection(1.0f, 0.0f, 1.0f, 0.0f),  // along +y
      photonWithDirection(-1.0f, 0.0f, 0.0f, 1.0f),                                                      // along -y
      photonWithDirection(0.0f, 1.0f, 0.0f, -1.0f),                                                      // along -z
  };
  const float cosines[] = {0.9f, 0.3f, 0.0f, -0.7f, -1.0f};
  RandomState random;
  seedGenerator(random);
  const int n = 20000;
  for (const PhotonState& start : starts) {
    const Direction old = directionOf(start);
    for (float cosAngle : cosines) {
      const float sinAngle = std::sqrt(1.0f - cosAngle * cosAngle);
      double worstDot = 0, worstNorm = 0;
      Direction mean{0, 0, 0};
      for (int i = 0; i < n; ++i) {
        PhotonState p = start;
        rotateDirection(p, cosAngle, sinAngle, random);
        const Direction d = directionOf(p);
        worstDot = std::max(worstDot, std::fabs(d.x * old.x + d.y * old.y + d.z * old.z - cosAngle));
        worstNorm = std::max(worstNorm, std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0));
        mean.x += d.x / n, mean.y += d.y / n, mean.z += d.z / n;
      }
      EXPECT_LT(worstDot, 2e-6) << "the new direction makes the scattering angle with the old one";
      EXPECT_LT(worstNorm, 2e-6) << "the new direction is a unit vector";
      // A uniform azimuth averages the new direction to cos(Theta) times the
      // old one; each component's spread is at most sin(Theta) / sqrt(2 n).
      const double bound = 4.5 * double(sinAngle) / std::sqrt(2.0 * n) + 2e-6;
      EXPECT_NEAR(mean.x, cosAngle * old.x, bound);
      EXPECT_NEAR(mean.y, cosAngle * old.y, bound);
      EXPECT_NEAR(mean.z, cosAngle * old.z, bound);
    }
  }
}

TEST(RotateDirection, AScatteringOntoTheYAxisGetsTheAzimuthZero) {
  RandomState random;
  seedGenerator(random);
  PhotonState p = photonWithDirection(1.0f, 0.0f, 0.0f, 1.0f);
  rotateDirection(p, 1.0f, 0.0f, random);
  EXPECT_EQ(p.cosTheta, 1.0f);
  EXPECT_EQ(p.sinTheta, 0.0f);
  EXPECT_EQ(p.cosPhi, 1.0f);
  EXPECT_EQ(p.sinPhi, 0.0f);

  PhotonState back = photonWithDirection(0.6f, 0.8f, 0.6f, 0.8f);
  rotateDirection(back, -1.0f, 0.0f, random);
  EXPECT_FLOAT_EQ(back.cosTheta, -0.6f) << "back-scattering reverses the direction";
  EXPECT_TRUE(std::isfinite(back.cosPhi) && std::isfinite(back.sinPhi));
}

}  // namespace
