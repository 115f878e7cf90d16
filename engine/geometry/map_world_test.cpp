#include "map_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small box, 4 cm x 3 cm x 6 cm: columns 1, 2 and 1 cm wide, rows 1 cm,
// slabs 2 cm; neighbouring cells hold different codes, and the centre cell
// holds a code outside 1..3, which reads as air.
std::unique_ptr<PhantomMap> smallBox() {
  auto map = std::make_unique<PhantomMap>();
  map->width = 4, map->halfWidth = 2, map->depth = 3, map->halfDepth = 1.5f, map->length = 6, map->halfLength = 3;
  map->columns.count = 3, map->columns.width[1] = 1, map->columns.width[2] = 2, map->columns.width[3] = 1;
  map->rows.count = 3;
  for (int i = 1; i <= 3; ++i) map->rows.width[i] = 1, map->slabs.width[i] = 2;
  map->slabs.count = 3;
  buildEdges(map->columns, map->width);
  buildEdges(map->rows, map->depth);
  buildEdges(map->slabs, map->length);
  for (int iy = 1; iy <= 3; ++iy)
    for (int iz = 1; iz <= 3; ++iz)
      for (int ix = 1; ix <= 3; ++ix) map->code[iy][iz][ix] = static_cast<int8_t>(1 + (ix + iy + iz) % 3);
  map->code[2][2][2] = 7;
  map->density[1] = 1.0f, map->density[2] = 0.25f, map->density[3] = 0.001293f;
  map->airAround = true;
  map->airAttenuation[40] = 0.0004f;
  return map;
}

const double kInf = std::numeric_limits<double>::infinity();

// What a flight passes: the cells in order with the path lengths at which
// each is left, and whether it ends by leaving the world.
struct Passage {
  std::vector<WorldCell> cells;
  std::vector<double> boundaries;
  bool leaves = false;
};

Passage follow(const MapWorld& world, WorldCell start, float x, float y, float z, float dx, float dy, float dz) {
  Passage p;
  auto ray = world.ray(start, x, y, z, dx, dy, dz);
  for (int i = 0; i < world.mostCrossings(); ++i) {
    p.cells.push_back(ray.cell());
    p.boundaries.push_back(ray.boundary());
    if (ray.boundary() == kInf) return p;
    if (!ray.cross()) {
      p.leaves = true;
      return p;
    }
  }
  ADD_FAILURE() << "no end";
  return p;
}

TEST(MapWorld, RegionAtAPointAndWhatFillsIt) {
  const auto map = smallBox();
  const MapWorld world(*map);
  struct Case {
    float x, y, z;
    WorldCell cell;
  } cases[] = {
      {0.5f, 0.5f, 1.0f, {1, 1, 1}},
      {1.0f, 1.0f, 2.0f, {1, 1, 1}},  // on the planes: the cell below
      {1.0001f, 1.5f, 3.0f, {2, 2, 2}},
      {3.9f, 2.9f, 5.9f, {3, 3, 3}},
      {-1.0f, 0.5f, 1.0f, {1, 1, 1}},  // below the grid: cell 1 reaches down
      {4.5f, 0.5f, 1.0f, {4, 1, 1}},   // beyond it: not the world's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world.cellAt(c.x, c.y, c.z), c.cell) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(world.holds(c.cell), c.cell.ix <= 3) << c.x;
  }
  EXPECT_FALSE(world.holds({0, 1, 1}));
  EXPECT_FALSE(world.holds({1, 1, 4}));
  EXPECT_EQ(world.material({1, 1, 1}), 1 + 3 % 3);
  EXPECT_EQ(world.material({2, 2, 2}), kTissueAir) << "a code outside 1..3 is air";
  EXPECT_EQ(world.density(kTissueLung), 0.25f);
}

// Flights along the axes and across them: the boundaries are the planes'
// path lengths from the start, the cells those between them, and a flight
// leaves only through an upper face (cell 1 reaches down without end).
TEST(MapWorld, FlightsMeetThePlanesInOrder) {
  const auto map = smallBox();
  const MapWorld world(*map);
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* name;
    WorldCell start;
    float x, y, z, dx, dy, dz;
    std::vector<WorldCell> cells;
    std::vector<double> boundaries;
    bool leaves;
  } cases[] = {
      {"up x", {1, 1, 1}, 0.5f, 0.5f, 1.0f, 1, 0, 0, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}}, {0.5, 2.5, 3.5}, true},
      {"down x", {3, 1, 1}, 3.5f, 0.5f, 1.0f, -1, 0, 0, {{3, 1, 1}, {2, 1, 1}, {1, 1, 1}}, {0.5, 2.5, kInf}, false},
      {"up z", {1, 1, 2}, 0.5f, 0.5f, 3.0f, 0, 0, 1, {{1, 1, 2}, {1, 1, 3}}, {1.0, 3.0}, true},
      // Through the corner of four cells at (1, 1): x is crossed first, y
      // at the same path length next; the last corner, (3, 3), likewise.
      {"diagonal through a corner",
       {1, 1, 1},
       0.5f,
       0.5f,
       1.0f,
       s,
       s,
       0,
       {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}, {3, 3, 1}},
       {0.5 / double(s), 0.5 / double(s), 1.5 / double(s), 2.5 / double(s), 2.5 / double(s)},
       true},
  };
  for (const Case& c : cases) {
    const Passage p = follow(world, c.start, c.x, c.y, c.z, c.dx, c.dy, c.dz);
    ASSERT_EQ(p.cells.size(), c.cells.size()) << c.name;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(p.cells[i], c.cells[i]) << c.name << " cell " << i;
      if (c.boundaries[i] == kInf)
        EXPECT_EQ(p.boundaries[i], kInf) << c.name << " boundary " << i;
      else
        EXPECT_NEAR(p.boundaries[i], c.boundaries[i], 1e-6) << c.name << " boundary " << i;
    }
    EXPECT_EQ(p.leaves, c.leaves) << c.name;
  }
}

}  // namespace
