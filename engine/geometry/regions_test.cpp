#include "regions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <functional>
#include <memory>
#include <set>

namespace {

struct PhantomCase {
  int code;
  double a, r;  // half the straight length and lung radius, cm
};

class RegionsOfPhantom : public ::testing::TestWithParam<PhantomCase> {
 protected:
  void SetUp() override {
    phantom = std::make_unique<PhantomMap>();
    loadPhantom(*phantom, GetParam().code, 0.25f, VELTARO_SOURCE_DIR "/data");
    regions = regionCells(*phantom);
  }
  const std::vector<RegionCell>& cells(Region r) const { return regions.cells[std::size_t(r)]; }
  // Tissue code of the map at a point given in centred coordinates (cm),
  // central slab, by walking the cell widths from the map's corner.
  int tissueAt(double x, double y) const {
    double X = x + phantom->halfWidth, Y = y + phantom->halfDepth, edge = 0;
    int column = 1, row = 1;
    while (column < phantom->nx() && edge + phantom->columns.width[column] < X)
      edge += phantom->columns.width[column++];
    edge = 0;
    while (row < phantom->ny() && edge + phantom->rows.width[row] < Y) edge += phantom->rows.width[row++];
    return phantom->code[row][2][column];
  }

  std::unique_ptr<PhantomMap> phantom;
  RegionCells regions;
};

// The measuring points lie in tissue, at their stated depth below the
// surface, for every phantom size (a wrong half width or depth puts them in
// air or too deep).
TEST_P(RegionsOfPhantom, MeasuringPointsLieInTissueOneCentimetreBelowTheSurface) {
  const double hw = phantom->halfWidth, hd = phantom->halfDepth;
  const struct {
    Region region;
    double xFrom, xTo, yFrom, yTo;  // the region's extent by its definition, cm
  } boxes[] = {{Region::Centre, 0, 1, 0, 1},
               {Region::Anterior, 0, 0.5, hd - 1.5, hd - 0.5},
               {Region::Lateral, hw - 1.5, hw - 0.5, 0, 0.5}};
  for (const auto& box : boxes) {
    const auto& list = cells(box.region);
    // Every cell of the box, and nothing else.
    EXPECT_EQ(list.size(),
              std::size_t(std::lround((box.xTo - box.xFrom) * 10) * std::lround((box.yTo - box.yFrom) * 10)));
    for (const RegionCell& c : list) {
      const double x = 0.1 * (c.ia - 0.5), y = 0.1 * (c.iy - 0.5);
      EXPECT_TRUE(x > box.xFrom && x < box.xTo && y > box.yFrom && y < box.yTo)
          << kRegionNames[std::size_t(box.region)] << " cell " << c.ia << "," << c.iy;
      const int tissue = tissueAt(x, y);
      EXPECT_TRUE(tissue == kTissueSoft || tissue == kTissueLung) << kRegionNames[std::size_t(box.region)];
    }
  }
  // The front surface at x = 0 is the map's edge, HD from the centre: the
  // outermost row there is still tissue.
  EXPECT_NE(tissueAt(0.05, hd - 0.05), kTissueAir);
  EXPECT_EQ(cells(Region::Weighted).size(), 0u);
}

// Lung and soft tissue split the body's cells between them, and the lung
// cells lie within the half-disc lungs of the outline.
TEST_P(RegionsOfPhantom, LungAndSoftTissueSplitTheBody) {
  const auto& lung = cells(Region::Lung);
  const auto& soft = cells(Region::SoftTissue);
  ASSERT_FALSE(lung.empty());
  std::set<std::pair<int, int>> seen;
  for (const auto* list : {&lung, &soft})
    for (const RegionCell& c : *list) EXPECT_TRUE(seen.insert({c.ia, c.iy}).second) << "cell in both";
  std::size_t body = 0;
  for (int iy = 1; iy <= int(std::lround(phantom->halfDepth * 10)); ++iy)
    for (int ia = 1; ia <= int(std::lround(phantom->halfWidth * 10)); ++ia)
      if (tissueAt(0.1 * (ia - 0.5), 0.1 * (iy - 0.5)) != kTissueAir) ++body;
  EXPECT_EQ(seen.size(), body);
  const double cellDiagonal = 0.2 * std::sqrt(2.0);
  for (const RegionCell& c : lung) {
    const double x = 0.1 * (c.ia - 0.5), y = 0.1 * (c.iy - 0.5);
    EXPECT_GE(x, GetParam().a - cellDiagonal);
    EXPECT_LE(std::hypot(x - GetParam().a, y), GetParam().r + cellDiagonal);
  }
}

INSTANTIATE_TEST_SUITE_P(AllPhantoms, RegionsOfPhantom,
                         ::testing::Values(PhantomCase{1, 5.0, 9.0}, PhantomCase{2, 4.5, 6.5}, PhantomCase{3, 3.0, 6.0},
                                           PhantomCase{4, 2.5, 4.5}));

// Means over the right slabs and cells: fields whose region means are known.
TEST(RegionDoses, MeansOverTheCentralTenSlabsAndTheWeighting) {
  auto phantom = std::make_unique<PhantomMap>();
  loadPhantom(*phantom, 1, 0.25f, VELTARO_SOURCE_DIR "/data");
  const RegionCells regions = regionCells(*phantom);
  auto grid = std::make_unique<DoseGrid>();
  const struct {
    const char* field;
    std::function<float(int m, int ia, int iz, int iy)> dose;
    double centre, anterior, lateral;  // expected total
  } cases[] = {
      {"uniform", [](int m, int, int, int) { return m == 1 ? 1.0f : 0.5f; }, 1.5, 1.5, 1.5},
      {"only beyond 5 cm", [](int, int, int iz, int) { return iz > 10 ? 7.0f : 0.0f; }, 0, 0, 0},
      // Linear in |z| over slabs 1..10: the mean is the middle, slab 5.5.
      {"rising along z", [](int m, int, int iz, int) { return m == 2 ? float(iz) : 0.0f; }, 5.5, 5.5, 5.5},
      {"anterior only", [](int, int ia, int, int iy) { return ia <= 5 && iy > 95 && iy <= 105 ? 1.0f : 0.0f; }, 0, 2.0,
       0},
  };
  for (const auto& c : cases) {
    for (int m = 1; m <= 2; ++m)
      for (int iz = 1; iz <= kDoseAxial; ++iz)
        for (int iy = 1; iy <= kDoseDepth; ++iy)
          for (int ia = 1; ia <= kDoseLateral; ++ia) grid->at(m, ia, iz, iy) = c.dose(m, ia, iz, iy);
    const RegionTable table = regionDoses(regions, FileOrderDose<float>{&grid->value[0][0][0][0]});
    const auto total = [&](Region r) { return table[std::size_t(r)].total.value; };
    EXPECT_DOUBLE_EQ(total(Region::Centre), c.centre) << c.field;
    EXPECT_DOUBLE_EQ(total(Region::Anterior), c.anterior) << c.field;
    EXPECT_DOUBLE_EQ(total(Region::Lateral), c.lateral) << c.field;
    EXPECT_DOUBLE_EQ(total(Region::Weighted), c.centre / 3 + (c.anterior + c.lateral) / 3) << c.field;
    for (const RegionDose& row : table) {
      EXPECT_DOUBLE_EQ(row.total.value, row.primary.value + row.scattered.value) << c.field;
      EXPECT_FALSE(row.total.sd) << c.field;
    }
  }
}

// Discs of a described phantom: the weights cover the disc's area once,
// wherever it lies against the folds, and its mean of a linear field is the
// field at its centre (a wrong weight, image or offset moves either).
TEST(RegionDoses, DiscsAreWeightedByTheirPartOfEachCell) {
  const struct {
    const char* where;
    RegionDisc disc;
  } cases[] = {
      {"on the axis", {0.0, 0.0, 1.0}},
      {"across both folds", {0.2, 0.3, 1.0}},
      {"off the grid lines", {14.9429, 1.3073, 1.0}},
      {"wide, on the x axis", {7.0, 0.0, 1.31}},
  };
  auto grid = std::make_unique<DoseGrid>();
  // Primary |x| and scattered |y| at the cell centres, in every slab.
  for (int iz = 1; iz <= kDoseAxial; ++iz)
    for (int iy = 1; iy <= kDoseDepth; ++iy)
      for (int ia = 1; ia <= kDoseLateral; ++ia) {
        grid->at(1, ia, iz, iy) = 0.1f * (float(ia) - 0.5f);
        grid->at(2, ia, iz, iy) = 0.1f * (float(iy) - 0.5f);
      }
  for (const auto& c : cases) {
    auto phantom = std::make_unique<PhantomMap>();
    phantom->regionDiscs[0] = c.disc;
    const RegionCells regions = regionCells(*phantom);
    double weights = 0;
    for (const RegionCell& cell : regions.cells[std::size_t(Region::Centre)]) {
      EXPECT_GT(cell.weight, 0.0) << c.where;
      weights += cell.weight;
    }
    const double radius = c.disc.diameter / 2;
    EXPECT_NEAR(weights * 0.01, M_PI * radius * radius, 2e-4) << c.where;
    const RegionTable table = regionDoses(regions, FileOrderDose<float>{&grid->value[0][0][0][0]});
    const RegionDose& centre = table[std::size_t(Region::Centre)];
    // A disc away from the folds has the field's value at its centre; one
    // across a fold the mean of |x| (|y|) over it.
    if (std::fabs(c.disc.x) > radius) {
      EXPECT_NEAR(centre.primary.value, std::fabs(c.disc.x), 1e-3) << c.where;
    }
    if (std::fabs(c.disc.y) > radius) {
      EXPECT_NEAR(centre.scattered.value, std::fabs(c.disc.y), 1e-3) << c.where;
    }
    if (c.disc.x == 0 && c.disc.y == 0) {
      // The mean distance from a diameter across a disc: 4 r / (3 pi), up to
      // the grid's own step: a cell's value stands for its centre, not for
      // the centroid of its covered part.
      EXPECT_NEAR(centre.primary.value, 4 * radius / (3 * M_PI), 3e-3) << c.where;
      EXPECT_NEAR(centre.scattered.value, 4 * radius / (3 * M_PI), 3e-3) << c.where;
    }
    // The other regions keep their boxes.
    EXPECT_EQ(regions.cells[std::size_t(Region::Anterior)].size(), regionCells(PhantomMap{}).cells[1].size());
  }
}


// A described phantom has the regions its description gives and no others;
// weighted is formed from the centre and the peripheral regions present, and
// absent without the centre or without both. A region without cells is not
// present (never a row of 0), while the target's measure keeps its box.
TEST(RegionDoses, ADescribedPhantomHasOnlyTheRegionsItGives) {
  auto grid = std::make_unique<DoseGrid>();
  for (int iz = 1; iz <= kDoseAxial; ++iz)
    for (int iy = 1; iy <= kDoseDepth; ++iy)
      for (int ia = 1; ia <= kDoseLateral; ++ia) {
        grid->at(1, ia, iz, iy) = 0.1f * (float(ia) - 0.5f);
        grid->at(2, ia, iz, iy) = 1.0f;
      }
  const RegionDisc centre{0, 0, 1}, anterior{0, 7, 1}, lateral{7, 0, 1};
  struct Case {
    const char* name;
    std::array<std::optional<RegionDisc>, 3> discs;
    std::array<bool, 4> present;  // centre, anterior, lateral, weighted
    std::array<double, 3> shares;
  } cases[] = {
      {"none", {}, {false, false, false, false}, {0, 0, 0}},
      {"all three", {centre, anterior, lateral}, {true, true, true, true}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {"without anterior", {centre, std::nullopt, lateral}, {true, false, true, true}, {1.0 / 3, 0, 2.0 / 3}},
      {"without lateral", {centre, anterior, std::nullopt}, {true, true, false, true}, {1.0 / 3, 2.0 / 3, 0}},
      {"without centre", {std::nullopt, anterior, lateral}, {false, true, true, false}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto phantom = std::make_unique<PhantomMap>();
    phantom->described = true;
    phantom->regionDiscs = c.discs;
    const RegionCells regions = regionCells(*phantom);
    const RegionTable table = regionDoses(regions, FileOrderDose<float>{&grid->value[0][0][0][0]});
    for (int r = 0; r < 4; ++r) EXPECT_EQ(table[std::size_t(r)].present, c.present[std::size_t(r)]) << c.name << " " << r;
    // No map: neither lung nor soft tissue.
    EXPECT_FALSE(table[std::size_t(Region::Lung)].present) << c.name;
    EXPECT_FALSE(table[std::size_t(Region::SoftTissue)].present) << c.name;
    EXPECT_EQ(measureCells(regions).size(), c.discs[0] ? regions.cells[0].size() : 100u) << c.name;
    const std::array<double, 3> shares = weightedShares(c.present[0], c.present[1], c.present[2]);
    EXPECT_EQ(shares, c.shares) << c.name;
    if (c.present[3]) {
      double expected = 0;
      for (int r = 0; r < 3; ++r) expected += shares[std::size_t(r)] * table[std::size_t(r)].primary.value;
      EXPECT_NEAR(table[std::size_t(Region::Weighted)].primary.value, expected, 1e-12) << c.name;
      EXPECT_NEAR(table[std::size_t(Region::Weighted)].scattered.value, 1.0, 1e-12) << c.name;
    }
  }
}

// A region must hold a cell whose centre lies in lung or soft tissue of the
// middle slab: a disc on the air beside the chest holds none.
TEST(RegionDoses, ScoredCellsOfARegion) {
  auto phantom = std::make_unique<PhantomMap>();
  loadPhantom(*phantom, 1, 0.25f, VELTARO_SOURCE_DIR "/data");
  phantom->described = true;
  const struct {
    RegionDisc disc;
    bool scored;
  } cases[] = {{{0, 0, 1}, true}, {{15.5, 10.5, 0.5}, false}, {{15.0, 0, 0.4}, true}, {{0, 0, 0.001}, false}};
  for (const auto& c : cases) {
    phantom->regionDiscs[0] = c.disc;
    const RegionCells regions = regionCells(*phantom);
    EXPECT_EQ(holdsScoredCell(*phantom, regions.cells[0]), c.scored) << c.disc.x << " " << c.disc.y << " " << c.disc.diameter;
  }
}

}  // namespace
