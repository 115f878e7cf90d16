#include "energy_transfer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixed_format.h"
#include "interaction_data.h"
#include "published_coefficients.h"
#include "shipped_file.h"

namespace {

double binValue(const ShippedFile& file, int bin, int column, int width) {
  return parseExponentField(file.lines.at(bin - 1).substr(column, width));
}

}  // namespace

// The computed coefficients and the shipped per-bin files against the published
// mass energy-absorption coefficients of dry air and water (values and source
// in published_coefficients.h), at every tabulated energy from 10 to 150 keV.
// The radiative loss left out of the computation is below 2E-4 there; the
// files' four digits add at most 5E-4.
TEST(EnergyAbsorption, DryAirAndWaterFollowThePublishedCoefficientsWithinOnePercent) {
  const ShippedFile air = readShippedFile("data/AirMUtr.dat");
  const ShippedFile water = readShippedFile("data/WaterMUen.dat");
  for (const PublishedCoefficient& p : kPublishedEnergyAbsorption) {
    const int bin = static_cast<int>(2 * p.energy);
    const struct {
      const char* name;
      const Material& material;
      double published;
      const ShippedFile& file;
    } cases[] = {{"dry air", dryAir(), p.air, air}, {"water", ::water(), p.water, water}};
    for (const auto& c : cases) {
      const double computed = energyAbsorptionMassCoefficient(c.material, p.energy);
      EXPECT_NEAR(computed / c.published, 1.0, 0.01) << c.name << " at " << p.energy << " keV";
      EXPECT_NEAR(binValue(c.file, bin, 9, 12) / c.published, 1.0, 0.01)
          << c.name << " file, bin " << bin << " (" << p.energy << " keV)";
    }
  }
}

// A photon's energy can only be kept or passed on: in every bin of every
// material the energy-transfer coefficient lies between the photoelectric
// coefficient less its fluorescence and the whole attenuation less coherent
// scattering. The library's tabulated function broke the lower bound for air
// between 15 and 40 keV.
TEST(EnergyAbsorption, LiesBetweenTheAbsorbedPhotoelectricShareAndTheInteractionCoefficient) {
  for (const Material* m : {&dryAir(), &water(), &pmma(), &icruSoftTissue()}) {
    for (int bin = 10; bin <= kBins; ++bin) {
      const double e = binEnergy(bin);
      double absorbed = 0;
      for (const ElementShare& el : m->elements)
        absorbed += el.massFraction * photoelectricMassCoefficient(Material{"", {{el.Z, 1.0}}, 1}, e) *
                    photoelectricAbsorbedFraction(el.Z, e);
      const double transfer = energyTransferMassCoefficient(*m, e);
      EXPECT_GE(transfer, absorbed) << m->name << " at " << e << " keV";
      EXPECT_LE(transfer, photoelectricMassCoefficient(*m, e) + incoherentMassCoefficient(*m, e))
          << m->name << " at " << e << " keV";
    }
  }
}

// The two shares of the computation against what physics fixes independently
// of any table. Incoherent: for free electrons (S = Z at every angle, the
// high-energy limit) the mean share is the Klein-Nishina value;
// binding lowers forward scattering, which transfers little, so the bound
// electrons' share lies a little above it and converges to it as E grows.
// Photoelectric: below argon's K edge no K fluorescence exists, and above it
// argon keeps 1 - w_K E_K / E at most (w_K its K fluorescence yield, about
// 0.12, E_K = 2.96 keV).
TEST(EnergyAbsorption, SharesAgreeWithTheirLimits) {
  auto kleinNishinaShare = [](double energy) {
    // Mean fraction of the energy given to a free electron: the Klein-Nishina
    // cross section's moments by the midpoint rule in cos(theta).
    const double k = energy / 510.99895;
    constexpr int n = 100000;
    double transferred = 0, scattered = 0;
    for (int i = 0; i < n; ++i) {
      const double mu = -1 + 2 * (i + 0.5) / n, r = 1 / (1 + k * (1 - mu));
      const double kn = r * r * (r + 1 / r - (1 - mu * mu));
      transferred += kn * (1 - r);
      scattered += kn;
    }
    return transferred / scattered;
  };
  const struct {
    double energy, binding;  // keV; largest ratio of the bound to the free share allowed
  } shares[] = {{20, 1.10}, {60, 1.04}, {150, 1.01}};
  for (const auto [e, binding] : shares) {
    const double free = kleinNishinaShare(e);
    for (int Z : {1, 7, 8}) {
      const double bound = incoherentTransferFraction(Z, e);
      EXPECT_GE(bound, free * 0.999) << "Z " << Z << " at " << e << " keV";
      EXPECT_LE(bound, free * binding) << "Z " << Z << " at " << e << " keV";
    }
  }
  EXPECT_NEAR(incoherentTransferFraction(1, 150), kleinNishinaShare(150), 2e-3 * kleinNishinaShare(150));
  EXPECT_GT(photoelectricAbsorbedFraction(18, 3.1), 0.999);  // below the K edge (3.206 keV): L lines only
  for (double e : {5.0, 20.0, 100.0}) {
    const double f = photoelectricAbsorbedFraction(18, e);
    EXPECT_LT(f, 1.0) << e;
    EXPECT_GT(f, 1.0 - 0.13 * 2.96 / e) << e;
    // Oxygen: a K fluorescence yield below 0.01 of 0.525 keV lines.
    EXPECT_GT(photoelectricAbsorbedFraction(8, e), 1.0 - 0.01 * 0.525 / e) << e;
  }
}
