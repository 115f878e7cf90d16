#include "phantom_outline.h"

#include <algorithm>
#include <numbers>

#include "phantom_description.h"
#include "phantom_dimensions.h"
#include "result_layout.h"

PhantomOutline phantomOutline(int phantomCode) {
  static constexpr std::string_view kNames[kPhantomCount] = {"成 人 ", "10歳児 ", "5歳児 ", "1歳児 "};
  const int code = phantomCode >= 1 && phantomCode <= 3 ? phantomCode : 4;
  const PhantomDimensions& d = phantomDimensions(code);
  return {
      std::string(kNames[code - 1]), d.straightLength / 10.0, 2 * d.halfDepth / 10.0, d.lungRadius / 10.0, false, {}};
}

namespace {

OutlineItem line(double x1, double y1, double x2, double y2) {
  return {OutlineItem::Kind::Line, x1, y1, x2, y2, 0, 0, 0, 0, 0};
}

OutlineItem arc(double cx, double cy, double radius, double start, double end) {
  return {OutlineItem::Kind::Arc, 0, 0, 0, 0, cx, cy, radius, start, end};
}

}  // namespace

std::array<OutlineItem, 10> outlineItems(const PhantomOutline& phantom, double pi) {
  const double a = 5.0 * phantom.straightLength;  // half the straight length, mm
  const double b = 5.0 * phantom.bodyDepth;       // end half-circle radius, mm
  const double r = 10.0 * phantom.lungRadius;     // lung radius, mm
  return {
      line(-a, b, a, b),
      line(-a, -b, a, -b),
      arc(-a, 0, b, 0.5 * pi, 1.5 * pi),
      arc(a, 0, b, 0.0, 0.5 * pi),
      arc(a, 0, b, 1.5 * pi, 2.0 * pi),
      line(a, -r, a, r),
      line(-a, -r, -a, r),
      arc(-a, 0, r, 0.5 * pi, 1.5 * pi),
      arc(a, 0, r, 0.0, 0.5 * pi),
      arc(a, 0, r, 1.5 * pi, 2.0 * pi),
  };
}

std::vector<OutlineItem> drawnOutline(const PhantomOutline& phantom, double pi) {
  if (phantom.described) return phantom.items;
  const auto items = outlineItems(phantom, pi);
  return {items.begin(), items.end()};
}

namespace {

// Half sizes of the result grid, cm: what the maps and profiles can show.
constexpr double kGridHalfWidth = 0.1 * kDoseLateral;
constexpr double kGridHalfDepth = 0.1 * kDoseDepth;

// The outline's box from half sizes in cm, through the race track's two lengths.
PhantomOutline boxOutline(std::string name, double halfWidth, double halfDepth) {
  return {std::move(name), 2 * (halfWidth - halfDepth), 2 * halfDepth, 0.0, true, {}};
}

// The non-air cells of the central slab, outside the grid air.
bool filled(const PhantomMap& phantom, int column, int row) {
  if (column < 1 || column > phantom.nx() || row < 1 || row > phantom.ny()) return false;
  const int tissue = phantom.tissue(column, 2, row);
  return tissue != 0 && tissue != kTissueAir;
}

// Edges between filled and empty cells, merged into runs along one grid
// line: `boundary(k)` tells whether the edge of cell k (1..count) along the
// line separates filled from empty; consecutive ones make one line.
template <typename Boundary, typename AddLine>
void boundaryRuns(int count, Boundary boundary, AddLine addLine) {
  int start = 0;
  for (int k = 1; k <= count + 1; ++k) {
    const bool edge = k <= count && boundary(k);
    if (edge && start == 0) start = k;
    if (!edge && start != 0) {
      addLine(start, k - 1);
      start = 0;
    }
  }
}

}  // namespace

PhantomOutline describedOutline(const PhantomDescription& description, const PhantomMap& phantom) {
  const double halfWidth = std::min(0.5 * double(description.width), kGridHalfWidth);
  PhantomOutline outline = boxOutline(description.name + " ", halfWidth, 0.5 * double(description.depth));
  if (description.cylinder) {
    const double radius = 5.0 * description.cylinder->diameter;
    outline.items.push_back(arc(0, 0, radius, 0.0, 2.0 * std::numbers::pi));
    return outline;
  }
  // Cell edges in mm from the box's centre; rows from the top of the screen.
  const auto x = [&](int edge) { return 10.0 * (double(phantom.columns.edge[edge]) - double(phantom.halfWidth)); };
  const auto y = [&](int edge) { return 10.0 * (double(phantom.rows.edge[edge]) - double(phantom.halfDepth)); };
  for (int row = 0; row <= phantom.ny(); ++row)
    boundaryRuns(
        phantom.nx(), [&](int column) { return filled(phantom, column, row) != filled(phantom, column, row + 1); },
        [&](int first, int last) { outline.items.push_back(line(x(first - 1), y(row), x(last), y(row))); });
  for (int column = 0; column <= phantom.nx(); ++column)
    boundaryRuns(
        phantom.ny(), [&](int row) { return filled(phantom, column, row) != filled(phantom, column + 1, row); },
        [&](int first, int last) { outline.items.push_back(line(x(column), y(first - 1), x(column), y(last))); });
  return outline;
}

PhantomOutline unreadDescribedOutline(std::string_view descriptionFile) {
  return boxOutline(std::string(descriptionFile) + " ", kGridHalfWidth, kGridHalfDepth);
}
