#include "phantom.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "expect_input_error.h"
#include "test_fixtures.h"

namespace {

using fixtures::Lines;

std::unique_ptr<PhantomMap> loadLines(int phantomCode, const Lines& lines, float lungDensity = 0.3f) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / fixtures::phantomShape(phantomCode).file, lines);
  auto phantom = std::make_unique<PhantomMap>();
  loadPhantom(*phantom, phantomCode, lungDensity, dir.str());
  return phantom;
}

TEST(Phantom, GridOfEachPhantom) {
  const struct {
    int code, nx, ny;
    float width, halfWidth, depth, halfDepth, centreColumn, lastRowEdge;
  } cases[] = {
      {1, 111, 110, 32.0f, 16.0f, 22.0f, 11.0f, 10.0f, 22.0f},
      {2, 81, 80, 25.2f, 12.6f, 16.0f, 8.0f, 9.2f, 16.0f},
      {3, 71, 70, 20.0f, 10.0f, 14.0f, 7.0f, 6.0f, 14.0f},
      {4, 55, 56, 16.0f, 8.0f, 11.0f, 5.5f, 5.2f, 11.2f},  // the last row lies beyond the depth
  };
  for (const auto& c : cases) {
    Lines lines = fixtures::phantomLines(c.code);
    lines[0] += "9x";  // characters after column NX are ignored
    const auto p = loadLines(c.code, lines);
    EXPECT_EQ(p->nx(), c.nx) << c.code;
    EXPECT_EQ(p->ny(), c.ny) << c.code;
    EXPECT_EQ(p->width, c.width) << c.code;
    EXPECT_EQ(p->halfWidth, c.halfWidth) << c.code;
    EXPECT_EQ(p->depth, c.depth) << c.code;
    EXPECT_EQ(p->halfDepth, c.halfDepth) << c.code;
    EXPECT_EQ(p->length, 20.0f);
    const int centre = (c.nx + 1) / 2;
    EXPECT_EQ(p->columns.width[centre], c.centreColumn) << c.code;
    EXPECT_EQ(p->columns.width[centre - 1], 0.2f) << c.code;
    EXPECT_EQ(p->columns.width[centre + 1], 0.2f) << c.code;
    EXPECT_EQ(p->columns.edge[c.nx], c.width) << c.code;
    EXPECT_NEAR(p->rows.edge[c.ny], c.lastRowEdge, 1e-4f) << c.code;
    EXPECT_EQ(p->slabs.count, 3);
    EXPECT_NEAR(p->slabs.edge[1], 1.8f, 1e-6f);
    EXPECT_NEAR(p->slabs.edge[2], 18.2f, 1e-5f);
    EXPECT_EQ(p->slabs.edge[3], 20.0f);
    EXPECT_EQ(p->density[kTissueSoft], 1.0f);
    EXPECT_EQ(p->density[kTissueLung], 0.3f);
    EXPECT_EQ(p->density[kTissueAir], 0.001293f);
    EXPECT_EQ(findCell(p->rows, p->rows.edge[c.ny]), c.ny) << "the last row is reachable";
  }
}

TEST(Phantom, MapFillsTheCentralSlabAndEndSlabsHaveNoLung) {
  Lines lines = fixtures::phantomLines(4);
  lines[55] = std::string(55, '3');
  lines[55][0] = '2';  // row 56, column 1: read although beyond the phantom's depth
  lines[0][54] = '1';  // column 55 of row 1
  const auto p = loadLines(4, lines);
  EXPECT_EQ(p->tissue(1, 2, 56), kTissueLung);
  EXPECT_EQ(p->tissue(1, 1, 56), kTissueSoft);
  EXPECT_EQ(p->tissue(1, 3, 56), kTissueSoft);
  EXPECT_EQ(p->tissue(2, 2, 56), kTissueAir);
  EXPECT_EQ(p->tissue(2, 1, 56), kTissueAir);
  EXPECT_EQ(p->tissue(55, 2, 1), kTissueSoft);
  int lungCells = 0;
  for (int row = 1; row <= 55; ++row)
    for (int column = 1; column <= 55; ++column) {
      const int centre = p->tissue(column, 2, row);
      EXPECT_EQ(centre, lines[row - 1][column - 1] - '0');
      lungCells += centre == kTissueLung;
      for (int slab : {1, 3}) EXPECT_EQ(p->tissue(column, slab, row), centre == kTissueLung ? kTissueSoft : centre);
    }
  EXPECT_GT(lungCells, 100);
}

TEST(Phantom, BadMapsAreReportedWithRowAndColumn) {
  const struct {
    const char* name;
    int code;
    std::function<void(Lines&)> spoil;
    int line;
    const char* problem;
  } cases[] = {
      {"code 4", 1, [](Lines& l) { l[6][11] = '4'; }, 7, "column 12 (row 7) holds the character '4'"},
      {"code 0", 2, [](Lines& l) { l[0][0] = '0'; }, 1, "column 1 (row 1) holds the character '0'"},
      {"blank", 3, [](Lines& l) { l[69][70] = ' '; }, 70, "column 71 (row 70) holds the character ' '"},
      {"letter", 3, [](Lines& l) { l[1][1] = 'a'; }, 2, "column 2 (row 2) holds the character 'a'"},
      {"short line", 1, [](Lines& l) { l[3].resize(100); }, 4, "column 101 (row 4) holds nothing"},
      {"55 lines of the 1-year-old", 4, [](Lines& l) { l.resize(55); }, 56, "ends before row 56"},
  };
  for (const auto& c : cases) {
    Lines lines = fixtures::phantomLines(c.code);
    c.spoil(lines);
    expectInputError([&] { loadLines(c.code, lines); }, fixtures::phantomShape(c.code).file, c.line, c.problem, c.name);
  }
}

TEST(Phantom, MissingMapIsReported) {
  fixtures::TempDir dir;
  PhantomMap p;
  expectInputError([&] { loadPhantom(p, 2, 0.3f, dir.str()); }, "Chest-10.dat", 0, "Chest-10.dat: cannot be opened");
}

}  // namespace
