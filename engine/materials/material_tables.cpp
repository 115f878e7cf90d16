#include "material_tables.h"

#include <cstdlib>
#include <string>

#include "energy_transfer.h"
#include "fixed_format.h"
#include "interaction_data.h"

MaterialTables computeMaterialTables(const Material& material) {
  MaterialTables out;
  loadCrossSectionText(out.tables, "the computed tables of " + material.name, crossSectionText(material));
  for (int bin = 1; bin <= kSpectrumBins; ++bin) {
    // Through the file's field, so that the value is the one a file would give.
    const std::string field = formatExponentField(energyAbsorptionMassCoefficient(material, binEnergy(bin)), 12, 4);
    out.energyAbsorption[bin] = std::strtof(field.c_str(), nullptr);
  }
  return out;
}

int atomicNumberOf(std::string_view symbol) {
  static constexpr const char* kSymbols[] = {
      "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
      "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
      "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
      "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
      "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
      "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U"};
  for (size_t i = 0; i < std::size(kSymbols); ++i)
    if (symbol == kSymbols[i]) return static_cast<int>(i) + 1;
  return 0;
}
