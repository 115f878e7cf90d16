#include "interaction_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "expect_input_error.h"
#include "test_fixtures.h"

namespace {

using fixtures::Lines;

struct TablesDir {
  fixtures::TempDir dir;
  Lines icru = fixtures::icruSoftLines();
  Lines air = fixtures::airMutrLines();
  Lines mus = fixtures::musLines();

  // Writes the three files and loads them.
  std::unique_ptr<InteractionTables> load() {
    fixtures::writeLines(dir / "ICRUSoft.dat", icru);
    fixtures::writeLines(dir / "AirMUtr.dat", air);
    fixtures::writeLines(dir / "Mus.dat", mus);
    auto tables = std::make_unique<InteractionTables>();
    loadInteractionData(*tables, dir.str());
    return tables;
  }
};

TEST(InteractionTables, LoadsTheFourTablesFromTheirColumns) {
  TablesDir d;
  d.icru[1] = "  7.5 and the rest";                        // line 2 is read and dropped
  d.icru[16] = "5.000E-02 2.000E-01 1.500E-01 4.600E+00";  // row 15, between 37.5 and 65.5 keV
  d.icru[22] = " 0.000E+00 0.00000E+00 1.00000E-03";       // first scattering row follows row N directly
  d.air[0] = "7.777E+01 1.2345E+00";                       // the energy column is not used
  d.air[299] = "1.500E-01  2.4000E-02";
  d.mus[4] = " 2.500E-03  1.00000E+00  7.00000E+00  2.00000E+00  3.00000E+00";
  const auto t = d.load();

  EXPECT_EQ(t->crossSectionRows, 20);
  EXPECT_EQ(t->crossSection[1].energy, 1.0f);
  EXPECT_EQ(t->crossSection[15].energy, 50.0f);  // MeV to keV
  EXPECT_EQ(t->crossSection[15].coherent, 0.2f);
  EXPECT_EQ(t->crossSection[15].incoherent, 0.15f);
  EXPECT_EQ(t->crossSection[15].photoelectric, 4.6f);
  EXPECT_NEAR(t->crossSection[20].energy, 200.0f, 1e-3f);
  EXPECT_EQ(t->scattering[1].x, 0.0f);
  EXPECT_EQ(t->scattering[1].S, 1e-3f);
  EXPECT_EQ(t->scattering[45].x, 15.0f);
  EXPECT_EQ(t->F45, t->scattering[45].F);
  EXPECT_EQ(t->S45, t->scattering[45].S);
  EXPECT_EQ(t->airEnergyTransfer[1], 1.2345f);
  EXPECT_EQ(t->airEnergyTransfer[300], 0.024f);
  EXPECT_EQ(t->filterAttenuation[5], 7.0f);
}

TEST(InteractionTables, ThirtyFiveCrossSectionRowsFillTheTable) {
  TablesDir d;
  d.icru = fixtures::icruSoftLines(35);
  const auto t = d.load();
  EXPECT_EQ(t->crossSectionRows, 35);
  EXPECT_NEAR(t->crossSection[35].energy, 200.0f, 1e-3f);
  EXPECT_EQ(t->scattering[45].x, 15.0f);
}

TEST(InteractionTables, BadFilesAreReportedWithFileLineAndProblem) {
  const struct {
    const char* name;
    std::function<void(TablesDir&)> spoil;
    const char* file;
    int line;
    const char* problem;
  } cases[] = {
      {"missing file", [](TablesDir& d) { d.mus.clear(); }, "Mus.dat", 1, "ends before"},
      {"N above 35", [](TablesDir& d) { d.icru[0] = "36"; }, "ICRUSoft.dat", 1, "2..35"},
      {"N below 2", [](TablesDir& d) { d.icru[0] = " 1"; }, "ICRUSoft.dat", 1, "2..35"},
      {"N not a number", [](TablesDir& d) { d.icru[0] = "twenty"; }, "ICRUSoft.dat", 1, "is not a number"},
      {"short row", [](TablesDir& d) { d.icru[4].resize(25); }, "ICRUSoft.dat", 5,
       "columns 30-39) is missing: the line ends at column 25"},
      {"letters in a field", [](TablesDir& d) { d.icru[5][12] = 'x'; }, "ICRUSoft.dat", 6, "columns 10-19"},
      {"energies not ascending", [](TablesDir& d) { d.icru[6] = d.icru[5]; }, "ICRUSoft.dat", 7, "ascend"},
      {"zero coefficient", [](TablesDir& d) { d.icru[3].replace(19, 10, " 0.000E+00"); }, "ICRUSoft.dat", 4,
       "positive"},
      {"table below 150 keV",
       [](TablesDir& d) {
         d.icru.erase(d.icru.begin() + 20, d.icru.begin() + 22);
         d.icru[0] = "18";
       },
       "ICRUSoft.dat", 20, "0.150 MeV"},
      {"x not ascending", [](TablesDir& d) { d.icru[30] = d.icru[29]; }, "ICRUSoft.dat", 31, "x values"},
      {"scattering rows missing", [](TablesDir& d) { d.icru.resize(60); }, "ICRUSoft.dat", 61,
       "scattering-function row 39"},
      {"AirMUtr too short", [](TablesDir& d) { d.air.resize(299); }, "AirMUtr.dat", 300, "bin 300"},
      {"negative mu_tr", [](TablesDir& d) { d.air[9] = "5.000E-03-1.0000E+00"; }, "AirMUtr.dat", 10, "negative"},
      {"unused Mus field", [](TablesDir& d) { d.mus[0].resize(49); }, "Mus.dat", 1, "columns 50-62"},
  };
  for (const auto& c : cases) {
    TablesDir d;
    c.spoil(d);
    expectInputError([&d] { d.load(); }, c.file, c.line, c.problem, c.name);
  }
}

TEST(InteractionTables, MissingFileIsReported) {
  fixtures::TempDir dir;
  InteractionTables tables;
  expectInputError([&] { loadInteractionData(tables, dir.str()); }, "ICRUSoft.dat", 0,
                   "ICRUSoft.dat: cannot be opened: No such file");
}

}  // namespace
