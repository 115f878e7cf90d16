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
  EXPECT_TRUE(world.standsInAir());
  EXPECT_EQ(world.attenuationAround(40), 0.0004f);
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

// The box about its centre: a line from outside enters and leaves through
// the faces it meets; one parallel to a face outside it misses.
TEST(MapWorld, LinesFromOutsideEnterAndLeaveTheBox) {
  const auto map = smallBox();
  const MapWorld world(*map);
  struct Case {
    const char* name;
    WorldLine line;
    bool hits;
    double in, out;
  } cases[] = {
      {"along x", {-5, 0, 0, 1, 0, 0}, true, 3, 7},
      {"against y", {0.5, 4, 0, 0, -1, 0}, true, 2.5, 5.5},
      {"parallel outside", {-5, 2, 0, 1, 0, 0}, false, 0, 0},
      {"from inside", {0, 0, 0, 1, 0, 0}, true, 0, 2},
      {"away from it", {-5, 0, 0, -1, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const WorldSpan span = world.span(c.line);
    EXPECT_EQ(span.hits, c.hits) << c.name;
    if (!c.hits) continue;
    EXPECT_DOUBLE_EQ(span.in, c.in) << c.name;
    EXPECT_DOUBLE_EQ(span.out, c.out) << c.name;
  }
}

// A trace passes every boundary up to the path length asked, so a corner
// moves both axes at once, and it leaves through any face, the lower ones
// included.
TEST(MapWorld, TracesPassTheBoundariesUpToAPathLength) {
  const auto map = smallBox();
  const MapWorld world(*map);
  const double s = std::sqrt(0.5);
  // From (-3, -2.5) about the centre along the diagonal: enters the box at
  // its corner (-2, -1.5), then meets the column plane x = -1 and the row
  // plane y = -0.5 at the same point.
  const WorldLine line{-3.0, -2.5, 0, s, s, 0};
  const WorldSpan span = world.span(line);
  ASSERT_TRUE(span.hits);
  EXPECT_NEAR(span.in, 1.0 / s, 1e-12);
  auto trace = world.trace(line, span);
  EXPECT_EQ(trace.material(), world.material({1, 1, 2}));
  EXPECT_NEAR(trace.boundary(), 2.0 / s, 1e-12);
  EXPECT_TRUE(trace.passTo(trace.boundary()));
  EXPECT_EQ(trace.material(), world.material({2, 2, 2})) << "both planes of the corner passed";
  EXPECT_EQ(trace.material(), kTissueAir);
  EXPECT_TRUE(trace.passTo(0.5 * (trace.boundary() + 2.0 / s))) << "short of the next plane: nothing moves";
  EXPECT_EQ(trace.material(), kTissueAir);

  // Leaving through the lower face x = -2 moving down x.
  const WorldLine back{5.0, 0.2, 0, -1, 0, 0};
  const WorldSpan across = world.span(back);
  auto leaving = world.trace(back, across);
  EXPECT_NEAR(leaving.boundary(), 4.0, 1e-12);
  EXPECT_TRUE(leaving.passTo(4.0));
  EXPECT_TRUE(leaving.passTo(6.0));
  EXPECT_NEAR(leaving.boundary(), 7.0, 1e-12);
  EXPECT_FALSE(leaving.passTo(7.0)) << "the face x = -2 is the world's end";
}

}  // namespace
