/*
 * Builds the text of the engine's data files from a material's computed coefficients; every number
 * passes through formatExponentField and every line ends in CR LF. The cross-section text holds
 * the count of energies and the count of scattering rows. It then has one row per energy (the
 * energy in MeV, then the coherent, incoherent and photoelectric mass coefficients) and one row
 * per grid value x (x, the cumulative F(x) and the incoherent S(x)). The per-bin texts give one
 * row per spectrum bin, from 0.5 to 150 keV.
 */
#include "interaction_data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "energy_transfer.h"
#include "fixed_format.h"

namespace {

constexpr const char* kEol = "\r\n";

// Prints with digits - 1 decimals in %E, which is `digits` significant digits, and reads the text
// back: 0.0123456 with 3 gives 1.23E-02, so 0.0123.
double roundToSignificant(double value, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, value);
  return std::strtod(buffer, nullptr);
}

}  // namespace

std::vector<double> crossSectionEnergies() {
  // Round energies, denser where the photoelectric and coherent coefficients
  // bend most in log-log; every one is exact in the three digits of the file.
  return {4,  5,  5.5, 6,  7,  8,  9,  10, 11, 12.5, 14,  15,  17.5, 20,  22.5, 25,  27.5, 30,
          35, 40, 45,  50, 55, 60, 70, 80, 90, 100,  110, 120, 130,  140, 150,  175, 200};
}

std::vector<double> scatteringGrid() {
  constexpr double first = 0.01, last = 12.5;
  constexpr int rows = 45;
  std::vector<double> grid{0.0};
  // k runs from 0 to 43, so the exponent k/43 goes from 0 to 1: the first value is 0.01, the last
  // 12.5, and with the leading 0 there are 45 rows. The rounding makes the integrals run between
  // the very values the file shows.
  for (int k = 0; k < rows - 1; ++k) {
    grid.push_back(roundToSignificant(first * std::pow(last / first, k / double(rows - 2)), 3));
  }
  return grid;
}

double formFactorIntegral(const Material& m, double a, double b) {
  // d(x^2) = 2x dx; the integrand is smooth, 400 Simpson steps per row interval
  // reach far below the five digits of the file.
  constexpr int steps = 400;
  // Simpson's rule needs an even step count, which 400 is; the weights run 1, 4, 2, ..., 4, 1.
  const double h = (b - a) / steps;
  double sum = 0;
  for (int i = 0; i <= steps; ++i) {
    const double x = a + i * h;
    const double weight = (i == 0 || i == steps) ? 1 : (i % 2 == 1 ? 4 : 2);
    sum += weight * squaredFormFactor(m, x) * 2 * x;
  }
  return sum * h / 3;
}

std::vector<double> cumulativeFormFactor(const Material& m, const std::vector<double>& grid) {
  std::vector<double> F{0.0};
  for (size_t i = 1; i < grid.size(); ++i) {
    // F[i] is the integral from grid[0] to grid[i], built up interval by interval, with one entry
    // per grid value.
    F.push_back(F.back() + formFactorIntegral(m, grid[i - 1], grid[i]));
  }
  return F;
}

std::string icruSoftText() { return crossSectionText(icruSoftTissue()); }

std::string crossSectionText(const Material& tissue) {
  const std::vector<double> energies = crossSectionEnergies();
  const std::vector<double> grid = scatteringGrid();
  const std::vector<double> F = cumulativeFormFactor(tissue, grid);

  std::string text = std::to_string(energies.size()) + kEol;
  text += std::to_string(grid.size()) + kEol;  // rows of the scattering-function table
  for (double e : energies) {
    // A positive field with three digits is nine characters, so the energy fills its field and
    // each coefficient field of 10 starts with one separating blank.
    text += formatExponentField(e / 1000.0, 9, 3);  // MeV
    text += formatExponentField(coherentMassCoefficient(tissue, e), 10, 3);
    text += formatExponentField(incoherentMassCoefficient(tissue, e), 10, 3);
    text += formatExponentField(photoelectricMassCoefficient(tissue, e), 10, 3);
    text += kEol;
  }
  for (size_t i = 0; i < grid.size(); ++i) {
    text += formatExponentField(grid[i], 10, 3);
    text += formatExponentField(F[i], 12, 5);
    text += formatExponentField(incoherentScatteringFunction(tissue, grid[i]), 12, 5);
    text += kEol;
  }
  return text;
}

std::string airEnergyTransferText() { return energyAbsorptionText(dryAir()); }

std::vector<MaterialFiles> describedMaterials() {
  return {{pmma(), "PMMA.dat", "PMMAMUen.dat"}, {dryAir(), "Air.dat", nullptr}, {water(), "Water.dat", "WaterMUen.dat"}};
}

std::string energyAbsorptionText(const Material& m) {
  std::string text;
  for (int bin = 1; bin <= kBins; ++bin) {
    const double e = binEnergy(bin);
    text += formatExponentField(e, 9, 3);  // keV
    text += formatExponentField(energyAbsorptionMassCoefficient(m, e), 12, 4);
    text += kEol;
  }
  return text;
}

std::string filterAttenuationText() {
  const Material& al = aluminium();
  std::string text;
  for (int bin = 1; bin <= kBins; ++bin) {
    const double e = binEnergy(bin);
    const double alMass = attenuationMassCoefficient(al, e);
    text += formatExponentField(e, 10, 3);  // keV
    text += formatExponentField(alMass, 13, 5);
    text += formatExponentField(alMass * al.density, 13, 5);  // mu_f, 1/cm
    text += formatExponentField(attenuationMassCoefficient(icruSoftTissue(), e), 13, 5);
    text += formatExponentField(energyAbsorptionMassCoefficient(icruSoftTissue(), e), 13, 5);
    text += kEol;
  }
  return text;
}
