#include "xray_tube.h"

#include <cmath>
#include <cstdio>

#include "interaction_data.h"
#include "materials.h"
#include "xraylib_call.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Thomson-Whiddington law: an electron of initial energy T0 has energy T at the
// mass depth rho*x = (T0^2 - T^2) / C in the target. C for tungsten is chosen
// so that a 100 keV electron stops at about 0.025 g/cm^2 (13 micrometres), a
// little short of its continuous-slowing-down range because of diffusion.
constexpr double kWhiddington = 4.0e5;  // keV^2 cm^2 / g

// K-line photons per electron relative to Kramers' bremsstrahlung constant:
// proportional to (U - 1)^1.63 (U = T0 / E_K, overvoltage), scaled so that at
// 100 kV the K lines hold 2.4 % as many photons as the unfiltered
// bremsstrahlung between 10 and 100 keV; behind the 6 mm Al of the samples that
// makes them about a tenth of the photons, as in measured tungsten spectra.
constexpr double kKLineShareAt100kV = 0.024;
constexpr double kKLineExponent = 1.63;

// Relative fluences below this are written as 0: they carry no photons worth
// simulating and would otherwise reach the subnormal range.
constexpr double kSmallestFluence = 1e-20;

constexpr int kEnergySubsteps = 10;  // per 0.5 keV bin
constexpr int kElectronSteps = 200;  // over the electron's slowing down

// Mean transmission, out of the anode along the central ray, of photons of
// energy E produced uniformly in electron energy from `lowest` to T0.
double anodeTransmission(const TubeSettings& tube, double energy, double lowest) {
  const double T0 = tube.tubeVoltage;
  const double muW = attenuationMassCoefficient(tungsten(), energy);
  const double pathFactor = 1.0 / std::sin(tube.anodeAngle * kPi / 180.0);
  const double h = (T0 - lowest) / kElectronSteps;
  double sum = 0;
  for (int k = 0; k < kElectronSteps; ++k) {
    const double T = lowest + (k + 0.5) * h;
    const double massDepth = (T0 * T0 - T * T) / kWhiddington;
    sum += std::exp(-muW * massDepth * pathFactor);
  }
  return sum / kElectronSteps;
}

double filterTransmission(const TubeSettings& tube, double energy) {
  const double path = (tube.inherentAluminium + tube.addedAluminium) / 10.0;  // cm
  return std::exp(-attenuationMassCoefficient(aluminium(), energy) * aluminium().density * path);
}

// Kramers: photons per unit energy ~ (T0 - E) / E, i.e. (1/E) per unit of
// electron energy lost; here with each slice of the slowing down attenuated by
// its own depth in the anode.
double bremsstrahlung(const TubeSettings& tube, double energy) {
  const double T0 = tube.tubeVoltage;
  if (energy >= T0) {
    return 0;
  }
  return (T0 - energy) / energy * anodeTransmission(tube, energy, energy);
}

int binOf(double energy) { return static_cast<int>(std::floor(energy / 0.5 + 0.5)); }

}  // namespace

double bowTieAluminium(double distance) {
  constexpr double radius = 24.0, edge = 20.0, edgePath = 50.0;
  const auto deficit = [&](double d) { return 1.0 - std::sqrt(1.0 - (d / radius) * (d / radius)); };
  return edgePath * deficit(distance) / deficit(edge);
}

std::vector<double> directionDistances() {
  std::vector<double> d;
  for (int i = 0; i <= 20; ++i) {
    d.push_back(i);
  }
  return d;
}

std::vector<double> centralSpectrum(const TubeSettings& tube) {
  const double T0 = tube.tubeVoltage;
  std::vector<double> fluence(kBins, 0.0);
  for (int bin = 1; bin <= kBins; ++bin) {
    const double low = binEnergy(bin) - 0.25;
    double sum = 0;
    for (int s = 0; s < kEnergySubsteps; ++s) {
      const double e = low + (s + 0.5) * (0.5 / kEnergySubsteps);
      if (e < T0) {
        sum += bremsstrahlung(tube, e) * filterTransmission(tube, e);
      }
    }
    fluence[bin - 1] = sum * (0.5 / kEnergySubsteps);
  }

  const double kEdge = xraylibCall("EdgeEnergy", EdgeEnergy, 74, int(K_SHELL));
  if (T0 > kEdge) {
    const auto strength = [&](double voltage) { return std::pow(voltage / kEdge - 1.0, kKLineExponent); };
    const double bremsAt100 = 100.0 * std::log(100.0 / 10.0) - (100.0 - 10.0);  // integral of (T0-E)/E
    const double kPhotons = kKLineShareAt100kV * bremsAt100 * strength(T0) / strength(100.0);
    const int lines[] = {KL2_LINE, KL3_LINE, KM2_LINE, KM3_LINE, KN2_LINE, KN3_LINE};
    double rateSum = 0;
    for (int line : lines) {
      rateSum += xraylibCall("RadRate", RadRate, 74, line);
    }
    for (int line : lines) {
      const double e = xraylibCall("LineEnergy", LineEnergy, 74, line);
      const double share = xraylibCall("RadRate", RadRate, 74, line) / rateSum;
      fluence[binOf(e) - 1] += kPhotons * share * anodeTransmission(tube, e, kEdge) * filterTransmission(tube, e);
    }
  }
  return fluence;
}

std::string spectrumFileName(const TubeSettings& tube) {
  char name[32];
  std::snprintf(name, sizeof name, "Sample-%03.0fkV.csv", tube.tubeVoltage);
  return name;
}

std::string spectrumFileText(const TubeSettings& tube) {
  const std::vector<double> central = centralSpectrum(tube);
  const std::vector<double> distances = directionDistances();
  double peak = 0;
  for (double f : central) {
    peak = f > peak ? f : peak;
  }
  const double totalAl = tube.inherentAluminium + tube.addedAluminium;

  char buffer[64];
  const auto number = [&](const char* format, double v) {
    std::snprintf(buffer, sizeof buffer, format, v);
    return std::string(",") + buffer;
  };
  std::snprintf(buffer, sizeof buffer, "%.0f", tube.tubeVoltage);
  std::string text = std::string("Sample spectrum ") + buffer + " kV; tungsten anode " +
                     std::to_string(int(tube.anodeAngle)) +
                     " deg; Kramers bremsstrahlung with anode self-filtration and W K lines; " +
                     "Al filtration and bow-tie (model in data/README.md)\r\n";
  text += std::to_string(distances.size() - 1) + "\r\n";
  text += "Distance from centre (cm)";
  for (double d : distances) {
    text += number("%.1f", d);
  }
  text += "\r\nBow-tie Al (mm)";
  for (double d : distances) {
    text += number("%.3f", bowTieAluminium(d));
  }
  text += "\r\nTotal Al (mm)";
  for (double d : distances) {
    text += number("%.3f", totalAl + bowTieAluminium(d));
  }
  text += "\r\n";
  for (int bin = 1; bin <= kBins; ++bin) {
    const double mu = attenuationMassCoefficient(aluminium(), binEnergy(bin)) * aluminium().density;  // 1/cm
    std::snprintf(buffer, sizeof buffer, "%.1f", binEnergy(bin));
    text += buffer;
    for (double d : distances) {
      const double extra = bowTieAluminium(d) / 10.0;  // cm
      const double f = central[bin - 1] / peak * std::exp(-mu * extra);
      text += number("%.5E", f < kSmallestFluence ? 0.0 : f);
    }
    text += "\r\n";
  }
  return text;
}
