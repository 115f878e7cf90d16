#pragma once
// The interaction tables of any material, computed from its composition with
// the same cross sections, scattering functions, grids and rounding as the
// shipped table files: a material given by its elements gets, bit for bit, the
// tables its file would hold (ICRU-44 soft tissue's are ICRUSoft.dat's).
#include <string>
#include <string_view>
#include <vector>

#include "interaction_tables.h"
#include "materials.h"

struct MaterialTables {
  // Cross sections and scattering functions, as loadCrossSectionFile fills them
  // (the per-bin members are not used).
  InteractionTables tables;
  // Mass energy-absorption coefficient per spectrum bin (bin i at 0.5 i keV),
  // cm^2/g, as a file in the layout of AirMUtr.dat would hold it.
  float energyAbsorption[kSpectrumBins + 1] = {};
};

// Computes both tables of `material`. Throws std::runtime_error when the
// cross-section library has no data for one of its elements. The energy
// absorption costs most (an integral over the scattering angle per element
// and bin, about 0.1 s per element).
MaterialTables computeMaterialTables(const Material& material);

// The tables of several materials at once, the same values as one by one:
// each element's share of the energy absorption is computed once for all of
// them, and the work is spread over `threads` threads.
std::vector<MaterialTables> computeMaterialTables(const std::vector<Material>& materials, int threads);

// The atomic number of a chemical symbol ("H", "Ca"; case as written in the
// periodic table), 0 for anything else.
int atomicNumberOf(std::string_view symbol);
