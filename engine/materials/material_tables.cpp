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
