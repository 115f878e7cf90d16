#include "electron_energy.h"

#include <cmath>

#include "thread_pool.h"

namespace {

// S(x) interpolated linearly in x between the first row above x and the one
// before it, as the incoherent sampling does.
double scatteringFunction(const InteractionTables& tables, double x) {
  int i = kScatteringRows;
  for (int r = 2; r <= kScatteringRows; ++r)
    if (tables.scattering[r].x > x) {
      i = r;
      break;
    }
  const ScatteringRow& lo = tables.scattering[i - 1];
  const ScatteringRow& hi = tables.scattering[i];
  return lo.S + (static_cast<double>(hi.S) - lo.S) / (static_cast<double>(hi.x) - lo.x) * (x - lo.x);
}

}  // namespace

double meanElectronEnergy(const InteractionTables& tables, double energy, int intervals) {
  const double k = energy / kElectronRestEnergy;
  // Probability density of the cosine mu of the scattering angle, up to a
  // constant: Klein-Nishina times the rejection factor of the sampling.
  auto density = [&](double mu, double& electron) {
    const double p = 1.0 / (1.0 + k * (1.0 - mu));  // E' / E
    electron = energy * (1.0 - p);
    double kn = p * p * (p + 1.0 / p - (1.0 - mu * mu));
    const double x = std::sqrt(0.5 * (1.0 - mu)) * energy / kWavelengthEnergy;  // sin(theta/2) E / 12.4
    if (x < 10.0) kn *= scatteringFunction(tables, x) / tables.S45;
    return kn;
  };
  if (intervals < 2) intervals = 2;
  if (intervals % 2) ++intervals;
  const double h = 2.0 / intervals;
  double weightSum = 0, energySum = 0;
  for (int j = 0; j <= intervals; ++j) {
    const double c = (j == 0 || j == intervals) ? 1.0 : (j % 2 ? 4.0 : 2.0);
    double electron;
    const double f = density(-1.0 + j * h, electron);
    weightSum += c * f;
    energySum += c * f * electron;
  }
  return weightSum > 0 ? energySum / weightSum : 0.0;
}

ElectronEnergyTable electronEnergyTable(const InteractionTables& tables, int threads) {
  ElectronEnergyTable table;
  parallelFor(1, kSpectrumBins + 1, PoolSettings{threads}, [&](int64_t i, int) {
    const double energy = 0.5 * static_cast<double>(i);
    table.fraction[i] = static_cast<float>(meanElectronEnergy(tables, energy) / energy);
  });
  return table;
}
