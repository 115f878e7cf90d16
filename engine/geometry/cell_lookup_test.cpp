#include "cell_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct AxisCase {
  std::string name;
  std::vector<float> widths;
  float boxSize;
};

CellAxis makeAxis(const AxisCase& c) {
  CellAxis axis;
  axis.count = static_cast<int>(c.widths.size());
  for (int i = 1; i <= axis.count; ++i) axis.width[i] = c.widths[i - 1];
  buildEdges(axis, c.boxSize);
  return axis;
}

std::vector<float> phantomColumns(int nx, float centre) {
  std::vector<float> w(nx, 0.2f);
  w[(nx + 1) / 2 - 1] = centre;
  return w;
}

std::vector<AxisCase> axisCases() {
  std::vector<AxisCase> cases = {
      {"adult columns", phantomColumns(111, 10.0f), 32.0f},
      {"10-year columns", phantomColumns(81, 9.2f), 25.2f},
      {"5-year columns", phantomColumns(71, 6.0f), 20.0f},
      {"1-year columns", phantomColumns(55, 5.2f), 16.0f},
      {"adult rows", std::vector<float>(110, 0.2f), 22.0f},
      {"1-year rows beyond the box", std::vector<float>(56, 0.2f), 11.0f},
      {"slabs", {1.8f, 16.4f, 1.8f}, 20.0f},
      {"single cell", {3.0f}, 3.0f},
      {"zero-width cells", {0.5f, 0.0f, 0.0f, 0.7f, 0.0f, 1.1f}, 2.3f},
      {"full table", std::vector<float>(120, 0.2f), 24.0f},
  };
  std::vector<float> irregular;
  for (int i = 0; i < 97; ++i) irregular.push_back(0.013f + 0.37f * std::fabs(std::sin(1.7f * i)));
  cases.push_back({"irregular widths", irregular, 0.0f});
  return cases;
}

// Values around every edge: the edge itself, a few representable neighbours on
// both sides and the midpoints; then the far ends of the float range.
std::vector<float> probeValues(const CellAxis& axis) {
  std::vector<float> v;
  for (int i = 0; i <= axis.count; ++i) {
    float up = axis.edge[i], down = axis.edge[i];
    v.push_back(axis.edge[i]);
    for (int k = 0; k < 4; ++k) {
      up = std::nextafter(up, std::numeric_limits<float>::infinity());
      down = std::nextafter(down, -std::numeric_limits<float>::infinity());
      v.push_back(up);
      v.push_back(down);
    }
    if (i > 0) v.push_back((axis.edge[i - 1] + axis.edge[i]) / 2.0f);
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {0.0f, -0.0f, -1e-30f, 1e-40f, -5.0f, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::lowest(), std::numeric_limits<float>::quiet_NaN()})
    v.push_back(x);
  // A dense sweep across the axis and a little beyond it.
  const float top = axis.edge[axis.count];
  for (int k = -2000; k <= 202000; ++k) v.push_back(top * static_cast<float>(k) / 200000.0f);
  return v;
}

TEST(CellLookup, AgreesWithTheLinearRuleEverywhere) {
  for (const AxisCase& c : axisCases()) {
    const CellAxis axis = makeAxis(c);
    int mismatches = 0;
    for (float v : probeValues(axis)) {
      const int fast = findCell(axis, v);
      const int linear = findCellLinear(axis, v);
      if (fast != linear && ++mismatches <= 5)
        ADD_FAILURE() << c.name << ": v = " << v << " gives " << fast << ", linear rule " << linear;
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

TEST(CellLookup, EdgesBelongToTheCellBelowAndTheEndsAreFixed) {
  const CellAxis adult = makeAxis(axisCases()[0]);
  EXPECT_EQ(adult.edge[111], 32.0f) << "the far edge is the box size, not the rounded sum";
  EXPECT_EQ(findCell(adult, 0.2f), 1);
  EXPECT_EQ(findCell(adult, std::nextafter(0.2f, 1.0f)), 2);
  EXPECT_EQ(findCell(adult, adult.edge[55]), 55);
  EXPECT_EQ(findCell(adult, std::nextafter(adult.edge[55], 99.0f)), 56) << "the wide centre column";
  EXPECT_EQ(findCell(adult, 16.0f), 56);
  EXPECT_EQ(findCell(adult, 32.0f), 111) << "a photon on the face X = W is in the last column";
  EXPECT_EQ(findCell(adult, std::nextafter(32.0f, 99.0f)), 112);
  EXPECT_EQ(findCell(adult, -3.0f), 1);
  EXPECT_EQ(findCell(adult, std::numeric_limits<float>::quiet_NaN()), 112);

  const CellAxis oneYearRows = makeAxis(axisCases()[5]);
  EXPECT_EQ(findCell(oneYearRows, 11.1f), 56) << "row 56 lies beyond the box but is part of the grid";
  EXPECT_EQ(findCell(oneYearRows, 11.3f), 57);
}

TEST(CellLookup, DescendingEdgesFallBackToTheLinearRule) {
  const CellAxis axis = makeAxis({"negative width", {1.0f, -0.5f, 1.0f, 1.0f}, 0.0f});
  EXPECT_EQ(axis.bucketScale, 0.0f);
  for (float v : {0.4f, 0.5f, 0.75f, 1.0f, 1.2f, 1.5f, 2.4f, 2.6f})
    EXPECT_EQ(findCell(axis, v), findCellLinear(axis, v)) << v;
}

}  // namespace
