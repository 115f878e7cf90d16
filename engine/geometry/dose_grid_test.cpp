#include "dose_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "test_fixtures.h"

namespace {

struct Scoring : ::testing::Test {
  std::unique_ptr<PhantomMap> phantom = std::make_unique<PhantomMap>();
  std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();

  void load(int phantomCode) {
    fixtures::TempDir dir;
    fixtures::writeLines(dir / fixtures::phantomShape(phantomCode).file, fixtures::phantomLines(phantomCode));
    loadPhantom(*phantom, phantomCode, 0.25f, dir.str());
  }
  // Scores at centred coordinates (x, y, z).
  ScoreOutcome score(float x, float y, float z, float energy, int m = 1,
                     DepositKind kind = DepositKind::Photoelectric) {
    return scoreDeposit(*dose, *phantom, x + phantom->halfWidth, y + phantom->halfDepth, z + 10.0f, energy, 1.0f, m,
                        kind);
  }
  float total() const {
    double sum = 0;
    for (float v : std::span(&dose->value[0][0][0][0], sizeof dose->value / sizeof(float))) sum += v;
    return static_cast<float>(sum);
  }
};

TEST_F(Scoring, FoldedCellsOfTheDeposit) {
  load(1);
  const struct {
    float x, y, z;
    int ia, iz, iy;
  } cases[] = {
      {0.1f, 0.0f, 0.0f, 2, 1, 1},     {-0.05f, 0.0f, 0.0f, 1, 1, 1},      {0.05f, 0.0f, 0.0f, 1, 1, 1},
      {3.26f, 2.51f, 4.2f, 33, 9, 26}, {-3.26f, -2.51f, -4.2f, 33, 9, 26}, {1.0f, -10.95f, 9.9f, 11, 20, 110},
  };
  for (const auto& c : cases) {
    dose = std::make_unique<DoseGrid>();
    const float x = c.x;
    EXPECT_EQ(score(x, c.y, c.z, 2.0f), ScoreOutcome::Scored) << x << ' ' << c.y << ' ' << c.z;
    EXPECT_GT(dose->at(1, c.ia, c.iz, c.iy), 0.0f) << x << ' ' << c.y << ' ' << c.z;
    EXPECT_EQ(total(), dose->at(1, c.ia, c.iz, c.iy)) << "one cell only";
  }
}

TEST_F(Scoring, DepositIsDividedByTheTissueDensity) {
  load(1);
  // Soft tissue on the central axis, lung at the fixture's lung centre (x = 0.45 HW).
  ASSERT_EQ(phantom->tissue(findCell(phantom->columns, 16.0f), 2, findCell(phantom->rows, 11.0f)), kTissueSoft);
  EXPECT_EQ(scoreDeposit(*dose, *phantom, 16.0f, 11.0f, 10.0f, 30.0f, 0.5f, 1, DepositKind::Photoelectric),
            ScoreOutcome::Scored);
  EXPECT_EQ(dose->at(1, 1, 1, 1), 15.0f);
  const float lungX = 16.0f + 0.45f * 16.0f;
  ASSERT_EQ(phantom->tissue(findCell(phantom->columns, lungX), 2, findCell(phantom->rows, 11.0f)), kTissueLung);
  EXPECT_EQ(scoreDeposit(*dose, *phantom, lungX, 11.0f, 10.0f, 10.0f, 0.5f, 2, DepositKind::Incoherent),
            ScoreOutcome::Scored);
  const int ia = static_cast<int>(10.0f * (lungX - 16.0f)) + 1;
  EXPECT_EQ(dose->at(2, ia, 1, 1), 10.0f * 0.5f / 0.25f);
  EXPECT_EQ(dose->at(1, ia, 1, 1), 0.0f);
  // The same column and row in an end slab is soft tissue: no division by the lung density.
  EXPECT_EQ(scoreDeposit(*dose, *phantom, lungX, 11.0f, 19.0f, 10.0f, 0.5f, 2, DepositKind::Incoherent),
            ScoreOutcome::Scored);
  EXPECT_EQ(dose->at(2, ia, 19, 1), 5.0f);
}

TEST_F(Scoring, DepositsThatAreNotScored) {
  load(2);  // 10-year-old: ia <= 126, iy <= 80
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float x, y, z;
  } cases[] = {
      {"air in the box corner", 12.5f, 7.9f, 0.0f},
      {"|z| = 10", 0.0f, 0.0f, 10.0f},
      {"beyond the lateral limit", 12.65f, 0.0f, 0.0f},
      {"beyond the depth limit", 0.0f, -8.05f, 0.0f},
      {"not a number", nan, 0.0f, 0.0f},
  };
  for (const auto& c : cases)
    for (DepositKind kind : {DepositKind::Photoelectric, DepositKind::Incoherent})
      EXPECT_EQ(score(c.x, c.y, c.z, 5.0f, 1, kind), ScoreOutcome::NotScored) << c.name;
  EXPECT_EQ(total(), 0.0f);
}

TEST_F(Scoring, IncoherentDepositBeyondTheMapEndsTheHistory) {
  load(4);
  phantom->rows.count = 50;  // the map's rows end at Y = 10 cm, inside the depth limit
  EXPECT_EQ(score(0.0f, 5.2f, 0.0f, 5.0f, 1, DepositKind::Incoherent), ScoreOutcome::EndHistory);
  EXPECT_EQ(score(0.0f, 5.2f, 0.0f, 5.0f, 1, DepositKind::Photoelectric), ScoreOutcome::NotScored);
  EXPECT_EQ(total(), 0.0f);
}

TEST(AirReferenceTally, AddsMuTrTimesWeightTimesEnergy) {
  auto tables = std::make_unique<InteractionTables>();
  tables->airEnergyTransfer[40] = 0.5f;
  tables->airEnergyTransfer[41] = 0.25f;
  AirReference air;
  tallyAirReference(air, *tables, 40, 20.0f, 0.5f);
  tallyAirReference(air, *tables, 41, 20.5f, 2.0f);
  EXPECT_EQ(air.kerma, 0.5f * 0.5f * 20.0f + 0.25f * 2.0f * 20.5f);
}

}  // namespace
