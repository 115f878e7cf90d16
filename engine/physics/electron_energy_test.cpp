#include "electron_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "random.h"
#include "synthetic_run.h"

namespace {

// The table must give what the sampling gives: the mean of E - E' over many
// sampled incoherent scatterings agrees with the integral within 4 standard
// errors (a false alarm about once in 16000 checks, and the draws are fixed).
TEST(ElectronEnergy, MeanMatchesTheSampledScatterings) {
  auto tables = std::make_unique<InteractionTables>();
  synthetic::fillTables(*tables);
  RandomState random;
  seedGenerator(random);
  for (float energy : {6.0f, 12.0f, 40.0f, 90.0f, 140.0f}) {
    const int n = 200000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
      const double t = energy - sampleIncoherent(*tables, random, energy).energy;
      sum += t;
      sum2 += t * t;
    }
    const double mean = sum / n;
    const double standardError = std::sqrt((sum2 / n - mean * mean) / n);
    const double integrated = meanElectronEnergy(*tables, energy);
    EXPECT_NEAR(integrated, mean, 4.0 * standardError) << energy << " keV";
    // And the tabulated fraction at a grid energy is the integral's.
    EXPECT_NEAR(electronFraction(electronEnergyTable(*tables), energy), integrated / energy, 1e-6);
  }
}

// The integration has converged: ten times finer steps change nothing that
// matters.
TEST(ElectronEnergy, IntegrationConverges) {
  auto tables = std::make_unique<InteractionTables>();
  synthetic::fillTables(*tables);
  for (double energy : {5.0, 30.0, 150.0}) {
    const double coarse = meanElectronEnergy(*tables, energy, 4000);
    const double fine = meanElectronEnergy(*tables, energy, 40000);
    EXPECT_NEAR(coarse, fine, 1e-5 * fine) << energy;
  }
}

// Free electrons (S = S45 everywhere): the Klein-Nishina mean energy transfer,
// sigma_tr / sigma times E, from its closed form.
TEST(ElectronEnergy, FreeElectronsGiveTheKleinNishinaTransfer) {
  auto tables = std::make_unique<InteractionTables>();
  synthetic::fillTables(*tables);
  for (int i = 1; i <= kScatteringRows; ++i) tables->scattering[i].S = tables->S45;
  for (double energy : {20.0, 80.0, 150.0}) {
    const double k = energy / 511.0;
    const double l = std::log(1.0 + 2.0 * k);
    // Total Klein-Nishina cross section and energy-transfer cross section, in
    // units of 2 pi r_e^2; the scattered photons carry sigma_s / sigma of E.
    const double sigma = (1.0 + k) / (k * k) * (2.0 * (1.0 + k) / (1.0 + 2.0 * k) - l / k) + l / (2.0 * k) -
                         (1.0 + 3.0 * k) / ((1.0 + 2.0 * k) * (1.0 + 2.0 * k));
    const double sigmaScattered =
        l / (k * k * k) +
        2.0 * (1.0 + k) * (2.0 * k * k - 2.0 * k - 1.0) / (k * k * (1.0 + 2.0 * k) * (1.0 + 2.0 * k)) +
        8.0 * k * k / (3.0 * (1.0 + 2.0 * k) * (1.0 + 2.0 * k) * (1.0 + 2.0 * k));
    const double transferred = energy * (1.0 - sigmaScattered / (2.0 * sigma));
    EXPECT_NEAR(meanElectronEnergy(*tables, energy), transferred, 1e-4 * transferred) << energy;
  }
}

}  // namespace
