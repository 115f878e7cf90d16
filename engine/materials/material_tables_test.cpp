/*
 * Checks three things: that tables computed from a composition equal the shipped data files to the
 * bit, that the several-material computation equals the one-by-one one, and how chemical symbols
 * map to atomic numbers.
 */
#include "material_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
  // Soft tissue has no per-bin file in these cases, so only its cross sections are compared; the
  // other three materials are checked in both files.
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
    // memcmp compares bits, so even a last-bit difference in one float fails.
    EXPECT_EQ(0, std::memcmp(computed.tables.crossSection, shipped.crossSection, sizeof shipped.crossSection));
    EXPECT_EQ(0, std::memcmp(computed.tables.scattering, shipped.scattering, sizeof shipped.scattering));
    if (c.energyAbsorption) {
      // The shipped per-bin file is loaded into airEnergyTransfer, whatever the material.
      loadAirTransferFile(shipped, data + c.energyAbsorption);
      EXPECT_EQ(0, std::memcmp(computed.energyAbsorption, shipped.airEnergyTransfer, sizeof shipped.airEnergyTransfer));
    }
  }
}

// Computed together (elements shared, on several threads) the tables are those
// computed one by one.
TEST(MaterialTables, TogetherAsOneByOne) {
  const Material bone{"cortical bone", {{1, 0.034}, {6, 0.155}, {7, 0.042}, {8, 0.435}, {11, 0.001}, {12, 0.002},
                                        {15, 0.103}, {16, 0.003}, {20, 0.225}}, 1.92};
  // Bone's composition is given here in full, so its elements join those of the other two
  // materials in the shared element list.
  const std::vector<Material> materials = {icruSoftTissue(), bone, dryAir()};
  const std::vector<MaterialTables> together = computeMaterialTables(materials, 3);
  ASSERT_EQ(together.size(), materials.size());
  for (size_t i = 0; i < materials.size(); ++i) {
    const MaterialTables alone = computeMaterialTables(materials[i]);
    EXPECT_EQ(0, std::memcmp(&alone.tables, &together[i].tables, sizeof alone.tables)) << materials[i].name;
    EXPECT_EQ(0, std::memcmp(alone.energyAbsorption, together[i].energyAbsorption, sizeof alone.energyAbsorption))
        << materials[i].name;
  }
}

TEST(MaterialTables, AtomicNumbersOfSymbols) {
  // Symbols must match exactly: wrong case, a trailing blank, the empty string or an unknown
  // symbol give 0.
  const std::pair<const char*, int> cases[] = {{"H", 1}, {"C", 6}, {"Ca", 20}, {"I", 53}, {"W", 74}, {"U", 92},
                                               {"h", 0}, {"CA", 0}, {"", 0},   {"Xx", 0}, {"C ", 0}};
  for (const auto& [symbol, z] : cases) EXPECT_EQ(atomicNumberOf(symbol), z) << '"' << symbol << '"';
}
