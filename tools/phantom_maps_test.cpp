// Checks the shipped phantom maps: layout, symmetry, and body and lung areas
// against the analytic race-track areas.
#include "phantom_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "shipped_file.h"

namespace {

struct Dimensions {
  double depth, straightLength, lungRadius;  // b, c, d of the model reference table, cm
};

// Per phantom: the table the operator sees, adult, 10, 5, 1 year old.
constexpr Dimensions kTable[4] = {{22, 10, 9}, {16, 9, 6.5}, {14, 6, 6}, {11, 5, 4.5}};

}  // namespace

TEST(PhantomMaps, ShippedFilesHoldTheGridsOfTheFourPhantoms) {
  for (const PhantomModel& model : phantomModels()) {
    const ShippedFile file = readShippedFile(std::string("data/") + model.fileName);
    EXPECT_TRUE(file.crlfThroughout) << model.fileName;
    ASSERT_EQ(int(file.lines.size()), model.rows) << model.fileName;
    for (const std::string& line : file.lines) {
      ASSERT_EQ(int(line.size()), model.columns) << model.fileName;
      EXPECT_EQ(line.find_first_not_of("123"), std::string::npos) << model.fileName << ": " << line;
    }
    // The narrow columns and the centre column make up the grid's width.
    int width = 0;
    for (int column = 1; column <= model.columns; ++column) {
      width += columnWidth(model, column);
    }
    EXPECT_EQ(width, model.width) << model.fileName;
  }
}

TEST(PhantomMaps, AreSymmetricLeftRightAndFrontBack) {
  for (const PhantomModel& model : phantomModels()) {
    const ShippedFile file = readShippedFile(std::string("data/") + model.fileName);
    ASSERT_EQ(int(file.lines.size()), model.rows);
    const int bodyRows = model.halfDepth;  // rows of 2 mm inside the body depth of 2 * halfDepth mm
    for (int row = 1; row <= model.rows; ++row) {
      const std::string& line = file.lines[row - 1];
      for (int column = 1; column <= model.columns; ++column) {
        EXPECT_EQ(line[column - 1], line[model.columns - column]) << model.fileName << " row " << row;
        if (row <= bodyRows) {
          EXPECT_EQ(line[column - 1], file.lines[bodyRows - row][column - 1])
              << model.fileName << " row " << row << " column " << column;
        }
      }
    }
    for (int row = bodyRows + 1; row <= model.rows; ++row) {
      EXPECT_EQ(file.lines[row - 1], std::string(model.columns, '3')) << model.fileName << " row " << row;
    }
  }
}

// The 10-year-old's and 1-year-old's centre columns (9.2 and 5.2 cm) are 2 mm
// wider than their straight sections (9 and 5 cm); the 1 mm strip of each lung
// that falls into the centre column is soft tissue, which takes about 2 % off
// their lung areas. Everything else is sampling of the outline by the cells.
TEST(PhantomMaps, BodyAndLungAreasMatchTheRaceTrackWithinAFewPercent) {
  for (size_t p = 0; p < 4; ++p) {
    const PhantomModel& model = phantomModels()[p];
    const ShippedFile file = readShippedFile(std::string("data/") + model.fileName);
    ASSERT_EQ(int(file.lines.size()), model.rows);
    double body = 0, lung = 0;  // cm^2
    for (int row = 1; row <= model.rows; ++row) {
      for (int column = 1; column <= model.columns; ++column) {
        const double area = columnWidth(model, column) * 0.1 * 0.2;
        const char code = file.lines[row - 1][column - 1];
        body += code != '3' ? area : 0;
        lung += code == '2' ? area : 0;
      }
    }
    const Dimensions& d = kTable[p];
    const double analyticBody = M_PI * d.depth * d.depth / 4 + d.straightLength * d.depth;
    const double analyticLung = M_PI * d.lungRadius * d.lungRadius;  // two half-discs
    EXPECT_NEAR(body / analyticBody, 1.0, 0.01) << model.fileName;
    EXPECT_NEAR(lung / analyticLung, 1.0, 0.03) << model.fileName;
    std::printf("%-16s body %7.2f cm2 (analytic %7.2f, %+.2f %%), lungs %7.2f cm2 (analytic %7.2f, %+.2f %%)\n",
                model.fileName, body, analyticBody, 100 * (body / analyticBody - 1), lung, analyticLung,
                100 * (lung / analyticLung - 1));
  }
}

TEST(PhantomMaps, CentreColumnIsSoftTissueThroughTheBodyDepth) {
  for (const PhantomModel& model : phantomModels()) {
    const int centre = (model.columns + 1) / 2;
    for (int row = 1; row <= model.halfDepth; ++row) {
      EXPECT_EQ(cellTissue(model, centre, row), kSoftTissue) << model.fileName << " row " << row;
    }
  }
}

TEST(PhantomMaps, LungTouchesTheStraightSectionAndStaysInsideTheBody) {
  // Middle row: from the centre outwards, soft tissue (centre column), lung up
  // to the lung radius, soft tissue up to the end radius, then air if any room.
  for (size_t p = 0; p < 4; ++p) {
    const PhantomModel& model = phantomModels()[p];
    const int centre = (model.columns + 1) / 2;
    const int middleRow = model.halfDepth / 2;  // the row just in front of y = 0
    EXPECT_EQ(cellTissue(model, centre + 1, middleRow), kLung) << model.fileName;
    int lungColumns = 0;
    for (int column = centre + 1; column <= model.columns; ++column) {
      lungColumns += cellTissue(model, column, middleRow) == kLung;
    }
    // Lung cells along the radius, 2 mm each, minus what the wider centre
    // column covers beyond the straight section.
    const int expected = (model.lungRadius - (model.centreColumnWidth / 2 - model.straightLength / 2)) / 2;
    EXPECT_NEAR(lungColumns, expected, 1) << model.fileName;
    EXPECT_EQ(cellTissue(model, 1, 1), kAir) << model.fileName;  // corners lie outside the race track
  }
}
