#pragma once
// The interaction tables of any material, computed from its composition with
// the same cross sections, scattering functions, grids and rounding as the
// shipped table files: a material given by its elements gets, bit for bit, the
// tables its file would hold (ICRU-44 soft tissue's are ICRUSoft.dat's).
#include <string>
#include <string_view>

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

// Computes both tables of `material` (a few milliseconds: the scattering
// functions are integrated over the momentum-transfer grid). Throws
// std::runtime_error when the cross-section library has no data for one of
// its elements.
MaterialTables computeMaterialTables(const Material& material);

// The atomic number of a chemical symbol ("H", "Ca"; case as written in the
// periodic table), 0 for anything else.
int atomicNumberOf(std::string_view symbol);
