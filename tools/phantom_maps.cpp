#include "phantom_maps.h"

#include <cstdlib>

const std::array<PhantomModel, 4>& phantomModels() {
  // The 1-year-old's 56 rows cover 11.2 cm of an 11.0 cm deep body: the last
  // row lies wholly outside and is air.
  static const std::array<PhantomModel, 4> models{
      {kPhantomDimensions[0], kPhantomDimensions[1], kPhantomDimensions[2], kPhantomDimensions[3]}};
  return models;
}

int columnWidth(const PhantomModel& model, int column) {
  return column == (model.columns + 1) / 2 ? model.centreColumnWidth : 2;
}

int columnCentre(const PhantomModel& model, int column) {
  const int centre = (model.columns + 1) / 2;
  if (column == centre) {
    return 0;
  }
  // Narrow columns: 2 mm each, counted outwards from the centre column's edge.
  const int steps = std::abs(column - centre);
  const int offset = model.centreColumnWidth / 2 + 2 * steps - 1;
  return column < centre ? -offset : offset;
}

int rowCentre(const PhantomModel& model, int row) { return 2 * row - 1 - model.halfDepth; }

int cellTissue(const PhantomModel& model, int column, int row) {
  const long x = std::abs(columnCentre(model, column));
  const long y = rowCentre(model, row);
  const long halfStraight = model.straightLength / 2;
  const long r = model.halfDepth;
  if (x <= halfStraight) {
    return std::abs(y) <= r ? kSoftTissue : kAir;
  }
  const long dx = x - halfStraight;
  const long distance2 = dx * dx + y * y;
  if (distance2 <= long(model.lungRadius) * model.lungRadius) {
    return kLung;
  }
  return distance2 <= r * r ? kSoftTissue : kAir;
}

std::string phantomMapText(const PhantomModel& model) {
  std::string text;
  for (int row = 1; row <= model.rows; ++row) {
    for (int column = 1; column <= model.columns; ++column) {
      text += char('0' + cellTissue(model, column, row));
    }
    text += "\r\n";
  }
  return text;
}
