#pragma once
// The mean energy an incoherent scattering gives to its electron, as the
// engine's sampling of incoherent scattering distributes it: Klein-Nishina
// thinned by the incoherent scattering function S(x) / S45 for x below 10 per
// Angstrom. Together with the photoelectric coefficient it gives the expected
// energy a photon leaves per unit path length, which a track-length estimator
// scores along every flight instead of at the interaction points.
#include "interaction_tables.h"
#include "interactions.h"

// The mean electron energy as a fraction of the photon energy, on the spectrum
// grid E = 0.5 keV * i, i = 1..300, found once per run by integrating the
// sampled angular distribution numerically.
struct ElectronEnergyTable {
  float fraction[kSpectrumBins + 1] = {};  // <E - E'> / E at 0.5 i keV, entry 0 unused
};

// The mean electron energy (keV) of an incoherent scattering at `energy` (keV),
// by double-precision Simpson integration over the cosine of the scattering
// angle on `intervals` (even) equal steps.
double meanElectronEnergy(const InteractionTables& tables, double energy, int intervals = 4000);

// The table, its entries shared among `threads` threads (each entry on its
// own: the same values on any number).
ElectronEnergyTable electronEnergyTable(const InteractionTables& tables, int threads = 1);

// The fraction at any energy in 0.5..150 keV, linear between grid points and
// held at the end points beyond them.
inline float electronFraction(const ElectronEnergyTable& table, float energy) {
  const float u = 2.0f * energy;  // grid index as a real
  if (!(u > 1.0f)) return table.fraction[1];
  if (!(u < static_cast<float>(kSpectrumBins))) return table.fraction[kSpectrumBins];
  const int i = static_cast<int>(u);
  const float f = u - static_cast<float>(i);
  return table.fraction[i] + (table.fraction[i + 1] - table.fraction[i]) * f;
}

// Expected energy deposited per unit path length per unit density (keV cm^2/g)
// by a photon of `energy` keV: the photoelectric coefficient times E plus the
// incoherent coefficient times the mean electron energy. Coherent scattering
// deposits nothing. Divided by a tissue's density the deposit per length is the
// same for every tissue, as dose is scored per unit density.
inline float expectedDepositPerLength(const InteractionData& data, const ElectronEnergyTable& table, float energy) {
  return energy * (data.photoelectric + data.incoherent * electronFraction(table, energy));
}
