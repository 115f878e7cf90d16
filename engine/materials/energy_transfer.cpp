#include "energy_transfer.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "xraylib_call.h"

namespace {

constexpr double kElectronRestEnergy = 510.99895;  // keV (CODATA 2018)

// The most negative of xraylib's line macros (KL1_LINE is -1).
constexpr int kLastLine = -LINENUM;

}  // namespace

namespace {

// The fluorescence energy emitted per absorbed photon over the photon energy,
// X / E, where xraylib has partial cross sections at `energy`; nullopt where
// it has none (light elements above 50-100 keV).
std::optional<double> fluorescenceShare(int Z, double energy) {
  xrl_error* error = nullptr;
  const double total = CS_Photo_Total(Z, energy, &error);
  if (error != nullptr) {
    xrl_error_free(error);
    return std::nullopt;
  }
  if (!(total > 0)) return std::nullopt;
  double emitted = 0;
  for (int line = -1; line >= kLastLine; --line) {
    const double production = CS_FluorLine_Kissel_Cascade(Z, line, energy, nullptr);
    if (production > 0) emitted += production * LineEnergy(Z, line, nullptr);
  }
  return emitted / (energy * total);
}

}  // namespace

double photoelectricAbsorbedFraction(int Z, double energy) {
  // xraylib's fluorescence line production cross sections (Kissel's partial
  // photoionisation cross sections, fluorescence yields, Coster-Kronig and
  // radiative cascades) against the total of the same partial cross sections:
  // the ratio is the emitted fluorescence energy per absorbed photon. Lines an
  // element does not have give 0 with an error, which is no error here.
  if (const auto share = fluorescenceShare(Z, energy)) return 1.0 - *share;
  // Beyond the partial cross sections (Z <= 8 above 100 keV, H and He above
  // 50-60 keV), far above every edge of the element: the shells' shares of
  // the absorption no longer change, so X stays as it is and X / E falls as
  // 1 / E from the highest energy the data reach (found by halving). For
  // these elements X / E is below 4E-5 there.
  for (double below = energy / 2; below >= 1.0; below /= 2)
    if (const auto share = fluorescenceShare(Z, below)) return 1.0 - *share * below / energy;
  throw std::runtime_error("no photoionisation data for Z = " + std::to_string(Z) + " at " + std::to_string(energy) +
                           " keV");
}

double incoherentTransferFraction(int Z, double energy) {
  // Simpson's rule in mu = cos(theta) on 4000 steps: the fractions change by
  // less than 2E-5 relative from 2000 steps at 150 keV, less below.
  constexpr int steps = 4000;
  const double k = energy / kElectronRestEnergy;
  double transferred = 0, scattered = 0;
  for (int i = 0; i <= steps; ++i) {
    const double mu = -1.0 + 2.0 * i / steps;
    const double weight = (i == 0 || i == steps) ? 1 : (i % 2 == 1 ? 4 : 2);
    const double ratio = 1.0 / (1.0 + k * (1.0 - mu));  // E' / E
    // Klein-Nishina per unit solid angle, up to a constant factor.
    const double kleinNishina = ratio * ratio * (ratio + 1.0 / ratio - (1.0 - mu * mu));
    const double x = xraylibCall("MomentTransf", MomentTransf, energy, std::acos(mu));
    const double s = x > 0 ? xraylibCall("SF_Compt", SF_Compt, Z, x) : 0.0;
    transferred += weight * kleinNishina * s * (1.0 - ratio);
    scattered += weight * kleinNishina * s;
  }
  return transferred / scattered;
}

double elementEnergyTransfer(int Z, double energy) {
  const double photo = xraylibCall("CS_Photo", CS_Photo, Z, energy);
  const double incoherent = xraylibCall("CS_Compt", CS_Compt, Z, energy);
  return photo * photoelectricAbsorbedFraction(Z, energy) + incoherent * incoherentTransferFraction(Z, energy);
}

double energyTransferMassCoefficient(const Material& m, double energy) {
  double sum = 0;
  for (const ElementShare& e : m.elements) sum += e.massFraction * elementEnergyTransfer(e.Z, energy);
  return sum;
}

double energyAbsorptionMassCoefficient(const Material& m, double energy) {
  if (energy < 1.0) return photoelectricMassCoefficient(m, energy);
  return energyTransferMassCoefficient(m, energy);
}
