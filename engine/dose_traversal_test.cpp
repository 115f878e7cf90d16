#include "dose_traversal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <tuple>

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

TEST(DoseTraversal, RandomSegmentsMatchDenseSampling) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> position(-12.0, 12.0), unit(-1.0, 1.0), len(0.01, 15.0);
  for (int trial = 0; trial < 200; ++trial) {
    double dx, dy, dz, norm;
    do {
      dx = unit(engine), dy = unit(engine), dz = unit(engine);
      norm = std::sqrt(dx * dx + dy * dy + dz * dz);
    } while (norm < 0.1 || norm > 1.0);
    dx /= norm, dy /= norm, dz /= norm;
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
    for (const auto& [cell, piece] : exact)
      if (!dense.count(cell)) EXPECT_LT(piece, tolerance) << "trial " << trial;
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
}

}  // namespace
