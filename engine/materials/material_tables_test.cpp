#include "material_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// A material's computed tables are the ones its shipped file holds, bit for
// bit: a voxel world of ICRU-44 soft tissue or air is transported with exactly
// the coefficients of the map phantoms.
TEST(MaterialTables, EqualTheShippedFilesBitForBit) {
  const std::string data = std::string(VELTARO_SOURCE_DIR) + "/data/";
  struct Case {
    const Material& material;
    const char* crossSections;
    const char* energyAbsorption;
  };
  const Case cases[] = {{icruSoftTissue(), "ICRUSoft.dat", nullptr},
                        {dryAir(), "Air.dat", "AirMUtr.dat"},
                        {pmma(), "PMMA.dat", "PMMAMUen.dat"},
                        {water(), "Water.dat", "WaterMUen.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material.name);
    const MaterialTables computed = computeMaterialTables(c.material);
    InteractionTables shipped;
    loadCrossSectionFile(shipped, data + c.crossSections);
    ASSERT_EQ(computed.tables.crossSectionRows, shipped.crossSectionRows);
    EXPECT_EQ(0, std::memcmp(computed.tables.crossSection, shipped.crossSection, sizeof shipped.crossSection));
    EXPECT_EQ(0, std::memcmp(computed.tables.scattering, shipped.scattering, sizeof shipped.scattering));
    if (c.energyAbsorption) {
      loadAirTransferFile(shipped, data + c.energyAbsorption);
      EXPECT_EQ(0, std::memcmp(computed.energyAbsorption, shipped.airEnergyTransfer, sizeof shipped.airEnergyTransfer));
    }
  }
}

TEST(MaterialTables, AtomicNumbersOfSymbols) {
  const std::pair<const char*, int> cases[] = {{"H", 1}, {"C", 6}, {"Ca", 20}, {"I", 53}, {"W", 74}, {"U", 92},
                                               {"h", 0}, {"CA", 0}, {"", 0},   {"Xx", 0}, {"C ", 0}};
  for (const auto& [symbol, z] : cases) EXPECT_EQ(atomicNumberOf(symbol), z) << '"' << symbol << '"';
}
