#pragma once
// Beams given outside joken.dat: a spectrum table of (energy, relative
// fluence) rows, or one energy. The engine's photons carry the energies of the
// 0.5 keV grid (bin i: 0.5 i keV), so a row at an energy between two grid
// energies is shared between them in inverse proportion to the distance,
// which keeps both the number of photons and their mean energy.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interaction_tables.h"
#include "run_conditions.h"

// Energies a beam may hold: the first simulated bin (5 keV) to the last (150 keV).
inline constexpr double kLowestBeamEnergy = 5.0;
inline constexpr double kHighestBeamEnergy = 0.5 * kSpectrumBins;

// Relative fluence by bin 1..300 (index 0 unused).
using BinWeights = std::array<double, kSpectrumBins + 1>;

// One energy shared between the grid energies on either side of it.
// Requires kLowestBeamEnergy <= kev <= kHighestBeamEnergy.
BinWeights binWeightsOfEnergy(double kev);

struct SpectrumRow {
  double energy;   // keV
  double fluence;  // relative
};

// The rows of a spectrum table as written (the rules below), refused as
// binWeightsOfTable refuses them (all but the sum's range).
std::vector<SpectrumRow> spectrumTableRows(const std::string& file, std::string_view text);

// A spectrum table: one row per line, the energy in keV and the relative
// fluence, separated by a comma, blanks or tabs; blank lines and lines
// starting with '#' are skipped, and a first row that is not two numbers is
// taken as a header. Throws InputError naming `file`, the line and the reason
// for a row that is not two numbers, an energy outside 5..150 keV, a negative
// or non-finite fluence, a table without a positive fluence, or fluences too
// large to add up in a double.
BinWeights binWeightsOfTable(const std::string& file, std::string_view text);

// Puts the weights in place of the conditions' spectrum: the last bin with a
// positive weight and the normalisation follow as for joken.dat's spectrum.
void applyBinWeights(RunConditions& conditions, const BinWeights& weights);


