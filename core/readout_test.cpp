#include "readout.h"

#include <gtest/gtest.h>

namespace {

TEST(Readout, AxialCellUnderThePointer) {
  struct Case {
    int phantomCode;
    double x, y;
    std::optional<CellIndex> cell;
  };
  const Case cases[] = {
      {1, 0, 0, CellIndex{1, 1}},          // centre lines read the first cells
      {1, 160, 110, CellIndex{160, 110}},  // corner, bounds included
      {1, -160, -110, CellIndex{160, 110}},
      {1, -53, 20, CellIndex{53, 20}},
      {1, 0, -37, CellIndex{1, 37}},
      {1, 161, 0, std::nullopt},
      {1, 0, -111, std::nullopt},
      {2, 125, 80, CellIndex{125, 80}},
      {2, 126, 0, std::nullopt},
      {3, -100, -70, CellIndex{100, 70}},
      {3, 0, 71, std::nullopt},
      {4, 80, 55, CellIndex{80, 55}},
      {4, 81, 0, std::nullopt},
      {4, 0, 56, std::nullopt},
      {7, -81, 0, std::nullopt},  // unknown codes are the 1-year-old
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.phantomCode << " at " << c.x << ", " << c.y);
    EXPECT_EQ(axialCell(c.x, c.y, phantomOutline(c.phantomCode)), c.cell);
  }
}

TEST(Readout, ProfileColumnAndSagittalClicks) {
  EXPECT_EQ(profileColumn(-37, 160), 37);
  EXPECT_EQ(profileColumn(0, 160), 1);
  EXPECT_EQ(profileColumn(80, 80), 80);
  EXPECT_EQ(profileColumn(-81, 80), std::nullopt);

  struct Click {
    double x;
    std::optional<int> slab;
    double marker;
  };
  const Click clicks[] = {{0, 1, 1},
                          {-37, 8, -37},
                          {4, 1, 4},
                          {5, 2, 5},
                          {100, 20, 100},
                          {-100, 20, -100},
                          {99, 20, 99},
                          {101, std::nullopt, 101},
                          {-101, std::nullopt, -101}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(slabForSagittalClick(c.x), c.slab);
    EXPECT_EQ(planeMarkerPosition(c.x), c.marker);
  }
}

TEST(Readout, TextsAndMirroredPixels) {
  EXPECT_EQ(slabRangeText(1), "0 - 5");
  EXPECT_EQ(slabRangeText(8), "35 - 40");
  EXPECT_EQ(slabRangeText(20), "95 - 100");
  EXPECT_EQ(plainNumber(-53), "-53");
  EXPECT_EQ(plainNumber(-0.0), "0");
  EXPECT_EQ(plainNumber(52.8), "52.8");
  EXPECT_EQ(plainNumber(0.25), "0.25");
  EXPECT_EQ(plainNumber(160), "160");

  const std::array<MapPoint, 4> expected = {MapPoint{3, -7}, MapPoint{-3, -7}, MapPoint{3, 7}, MapPoint{-3, 7}};
  EXPECT_EQ(mirroredPixels({3, 7}), expected);
}

}  // namespace
