#include "dose_traversal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Cell = std::tuple<int, int, int>;  // ia, iz, iy

std::map<Cell, double> traversed(float x, float y, float z, float dx, float dy, float dz, float length,
                                 int* visits = nullptr) {
  std::map<Cell, double> lengths;
  int count = 0;
  traverseDoseCells(x, y, z, dx, dy, dz, length, [&](int ia, int iz, int iy, float piece) {
    EXPECT_GE(piece, 0.0f);
    lengths[{ia, iz, iy}] += piece;
    ++count;
  });
  if (visits) *visits = count;
  return lengths;
}

// The same lengths by brute force: the midpoints of n equal pieces, each
// placed in its cell by the folding rule of a deposit.
std::map<Cell, double> sampled(double x, double y, double z, double dx, double dy, double dz, double length, int n) {
  std::map<Cell, double> lengths;
  for (int i = 0; i < n; ++i) {
    const double t = (i + 0.5) * length / n;
    const int ia = static_cast<int>(10.0 * std::fabs(x + t * dx)) + 1;
    const int iz = static_cast<int>(2.0 * std::fabs(z + t * dz)) + 1;
    const int iy = static_cast<int>(10.0 * std::fabs(y + t * dy)) + 1;
    lengths[{ia, iz, iy}] += length / n;
  }
  return lengths;
}

// A random unit direction: a point drawn in the cube of `unit`, kept when it
// lies in the unit ball (and not too near its centre), scaled to length 1.
template <class Real>
std::array<Real, 3> randomDirection(std::mt19937& engine, std::uniform_real_distribution<Real>& unit) {
  Real dx, dy, dz, norm;
  do {
    dx = unit(engine), dy = unit(engine), dz = unit(engine);
    norm = std::sqrt(dx * dx + dy * dy + dz * dz);
  } while (norm < Real(0.1) || norm > Real(1));
  return {dx / norm, dy / norm, dz / norm};
}

TEST(DoseTraversal, RandomSegmentsMatchDenseSampling) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> position(-12.0, 12.0), unit(-1.0, 1.0), len(0.01, 15.0);
  for (int trial = 0; trial < 200; ++trial) {
    const auto [dx, dy, dz] = randomDirection(engine, unit);
    const double x = position(engine), y = position(engine), z = position(engine) * 0.8;
    const double length = len(engine);
    const int n = 200000;
    const auto exact =
        traversed(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(dx),
                  static_cast<float>(dy), static_cast<float>(dz), static_cast<float>(length));
    const auto dense = sampled(x, y, z, dx, dy, dz, length, n);
    double total = 0;
    for (const auto& [cell, piece] : exact) total += piece;
    EXPECT_NEAR(total, length, 1e-5 * length + 1e-6) << "trial " << trial;
    // A sampled cell's length is off by at most one piece at each of its two
    // ends (twice that for a folded cell entered twice), plus float rounding.
    const double tolerance = 4.0 * length / n + 2e-5;
    for (const auto& [cell, piece] : dense) {
      auto it = exact.find(cell);
      const double got = it == exact.end() ? 0.0 : it->second;
      EXPECT_NEAR(got, piece, tolerance) << "trial " << trial << " cell " << std::get<0>(cell) << ","
                                         << std::get<1>(cell) << "," << std::get<2>(cell);
    }
    for (const auto& [cell, piece] : exact) {
      if (!dense.count(cell)) {
        EXPECT_LT(piece, tolerance) << "trial " << trial;
      }
    }
  }
}

struct AxisCase {
  const char* name;
  float x, y, z, dx, dy, dz, length;
  Cell firstCell;
  int visits;
};

TEST(DoseTraversal, PlanesAndFolds) {
  const float s = std::sqrt(0.5f);
  const AxisCase cases[] = {
      // Along +x from inside cell 1 across 5 planes: 6 cells, the last partly.
      {"along x", 0.05f, 0.05f, 0.25f, 1, 0, 0, 0.5f, {1, 1, 1}, 6},
      // Starting on a plane and moving down: the first cell is the one below.
      {"down from a plane", 0.5f, 0.05f, 0.25f, -1, 0, 0, 0.05f, {5, 1, 1}, 1},
      // Across the fold at x = 0: cell 1 twice.
      {"across the fold", -0.15f, 0.05f, 0.25f, 1, 0, 0, 0.3f, {2, 1, 1}, 4},
      // Through a cell edge on the diagonal: corners are passed in one step.
      {"through corners", 0.05f, 0.05f, 0.25f, s, s, 0, 0.4f, {1, 1, 1}, 4},
      // Along z: cells are 0.5 cm long.
      {"along z", 0.05f, 0.05f, 9.9f, 0, 0, -1, 1.8f, {1, 20, 1}, 4},
  };
  for (const AxisCase& c : cases) {
    int visits = 0;
    Cell first{};
    bool seen = false;
    double total = 0;
    traverseDoseCells(c.x, c.y, c.z, c.dx, c.dy, c.dz, c.length, [&](int ia, int iz, int iy, float piece) {
      if (!seen) first = {ia, iz, iy}, seen = true;
      total += piece;
      ++visits;
    });
    EXPECT_EQ(first, c.firstCell) << c.name;
    EXPECT_EQ(visits, c.visits) << c.name;
    EXPECT_NEAR(total, c.length, 1e-6) << c.name;
  }
}

TEST(DoseTraversal, EmptyOrNonFiniteSegmentsVisitNothing) {
  int visits = 0;
  auto count = [&](int, int, int, float) { ++visits; };
  traverseDoseCells(0.0f, 0.0f, 0.0f, 1, 0, 0, 0.0f, count);
  traverseDoseCells(0.0f, 0.0f, 0.0f, 1, 0, 0, -1.0f, count);
  traverseDoseCells(0.0f, 0.0f, 0.0f, NAN, 0, 0, 1.0f, count);
  traverseDoseCells(0.0f, 0.0f, 0.0f, 1, 0, 0, INFINITY, count);
  EXPECT_EQ(visits, 0);
  // The lean walk writes nothing for them either.
  auto grid = std::make_unique<DoseGrid>();
  const auto cells = foldedCells(*grid, 1, kDoseLateral, kDoseDepth);
  for (const float length : {0.0f, -1.0f, INFINITY, NAN}) depositAlongSegment(cells, 0, 0, 0, 1, 0, 0, length, 1.0f);
  depositAlongSegment(cells, 0, 0, 0, NAN, 0, 0, 1.0f, 1.0f);
  depositAlongSegment(cells, NAN, 0, 0, 1, 0, 0, 1.0f, 1.0f);
  for (const float v : grid->value[0][0][0]) EXPECT_EQ(v, 0.0f);
}

// The lean walk against traverseDoseCells on segments of every kind: random
// ones through the grid and beyond its limits, and ones that start on planes,
// run along an axis, cross the folds or pass cell corners. Each cell within the
// limits receives the length traverseDoseCells gives it (in single precision,
// each piece's planes a few units in the last place of 30 cm off), and no
// cell beyond them, nor the other class, receives anything.
TEST(DoseTraversal, LeanWalkGivesEachCellTheSameLength) {
  struct Segment {
    float x, y, z, dx, dy, dz, length;
  };
  std::vector<Segment> segments;
  const float s = std::sqrt(0.5f), t = std::sqrt(1.0f / 3.0f);
  const Segment planned[] = {
      {0.05f, 0.05f, 0.25f, 1, 0, 0, 0.5f},   {0.5f, 0.05f, 0.25f, -1, 0, 0, 0.05f},
      {-0.15f, 0.05f, 0.25f, 1, 0, 0, 0.3f},  {0.05f, 0.05f, 0.25f, s, s, 0, 0.4f},
      {0.05f, 0.05f, 9.9f, 0, 0, -1, 1.8f},   {-0.2f, -0.3f, -0.5f, t, t, t, 3.0f},
      {15.95f, 0.05f, 0.2f, 1, 0, 0, 2.0f},   {0.05f, 10.9f, 0.2f, 0, 1, 0, 2.0f},
      {-15.0f, 0.0f, 0.0f, 1, 0, 0, 30.0f},   {0.0f, -10.95f, 9.95f, 0, s, -s, 25.0f},
      {3.0f, 2.0f, -9.99f, -t, t, t, 0.001f},
  };
  for (const Segment& p : planned) segments.push_back(p);
  std::mt19937 engine(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int n = 0; n < 3000; ++n) {
    const auto [dx, dy, dz] = randomDirection(engine, unit);
    segments.push_back(
        {17.0f * unit(engine), 12.0f * unit(engine), 11.0f * unit(engine), dx, dy, dz, 20.0f * (unit(engine) + 1.0f)});
  }
  const int lateral = 126, depth = 80;  // a child's limits, below the grid's own
  auto lean = std::make_unique<DoseGrid>();
  int cellsCompared = 0;
  for (const Segment& g : segments) {
    std::map<Cell, double> exact;
    traverseDoseCells(g.x, g.y, g.z, g.dx, g.dy, g.dz, g.length, [&](int ia, int iz, int iy, float piece) {
      if (ia <= lateral && iy <= depth && iz <= kDoseAxial) exact[{ia, iz, iy}] += piece;
    });
    depositAlongSegment(foldedCells(*lean, 2, lateral, depth), g.x, g.y, g.z, g.dx, g.dy, g.dz, g.length, 1.0f);
    // Each cell is compared, then emptied for the next segment.
    for (const auto& [cell, length] : exact) {
      const auto [ia, iz, iy] = cell;
      ++cellsCompared;
      ASSERT_NEAR(lean->at(2, ia, iz, iy), length, 2e-5)
          << "cell " << ia << "," << iz << "," << iy << " of a segment from " << g.x << "," << g.y << "," << g.z;
      lean->at(2, ia, iz, iy) = 0.0f;
    }
  }
  // What is left are the corners the other walk passed in one step, with no
  // more than rounding in them; nothing lies beyond the limits or in the other
  // class.
  double left = 0;
  for (int iz = 1; iz <= kDoseAxial; ++iz)
    for (int iy = 1; iy <= kDoseDepth; ++iy)
      for (int ia = 1; ia <= kDoseLateral; ++ia) {
        ASSERT_EQ(lean->at(1, ia, iz, iy), 0.0f);
        if (ia > lateral || iy > depth) {
          ASSERT_EQ(lean->at(2, ia, iz, iy), 0.0f) << ia << "," << iz << "," << iy;
        }
        left += std::fabs(lean->at(2, ia, iz, iy));
      }
  EXPECT_LT(left, 1e-3);
  EXPECT_GT(cellsCompared, 100000);
}

}  // namespace
