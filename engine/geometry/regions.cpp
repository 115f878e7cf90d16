#include "regions.h"

#include <algorithm>
#include <cmath>

namespace {

// A length in cm as a whole number of 0.1 cm dose steps (the phantom sizes
// are whole millimetres).
int steps(float cm) { return int(std::lround(double(cm) * 10.0)); }

// Cells ia in [first, last] x iy in [firstRow, lastRow], clipped to the grid.
void addBox(std::vector<RegionCell>& cells, int first, int last, int firstRow, int lastRow) {
  for (int iy = std::max(firstRow, 1); iy <= std::min(lastRow, kDoseDepth); ++iy)
    for (int ia = std::max(first, 1); ia <= std::min(last, kDoseLateral); ++ia) cells.push_back({ia, iy});
}

// The cells of a disc. A folded cell (ia, iy) stands for the four cells at
// (+-x, +-y); its weight is the part of each of them the disc covers, added
// up, found on a fine lattice of points in the cell.
void addDisc(std::vector<RegionCell>& cells, const RegionDisc& disc) {
  constexpr int kPoints = 64;  // per cell and axis
  const double radius = disc.diameter / 2.0;
  const int lastColumn = std::min(kDoseLateral, int(std::ceil((std::fabs(disc.x) + radius) * 10.0)));
  const int lastRow = std::min(kDoseDepth, int(std::ceil((std::fabs(disc.y) + radius) * 10.0)));
  for (int iy = 1; iy <= lastRow; ++iy)
    for (int ia = 1; ia <= lastColumn; ++ia) {
      int inside = 0;
      for (int j = 0; j < kPoints; ++j)
        for (int i = 0; i < kPoints; ++i) {
          const double px = 0.1 * (ia - 1 + (i + 0.5) / kPoints);
          const double py = 0.1 * (iy - 1 + (j + 0.5) / kPoints);
          for (const double sx : {px, -px})
            for (const double sy : {py, -py}) {
              const double dx = sx - disc.x, dy = sy - disc.y;
              if (dx * dx + dy * dy <= radius * radius) ++inside;
            }
        }
      if (inside > 0) cells.push_back({ia, iy, double(inside) / (kPoints * kPoints)});
    }
}

// The tissue at the centre of folded cell (ia, iy), looked up in the central
// slab of the map (|z| < 5 cm lies inside it) on the +x, +y side; 0 beyond
// the map.
int tissueAtCell(const PhantomMap& phantom, int slab, int ia, int iy) {
  const float X = phantom.halfWidth + 0.1f * (float(ia) - 0.5f);
  const float Y = phantom.halfDepth + 0.1f * (float(iy) - 0.5f);
  const int column = findCell(phantom.columns, X);
  const int row = findCell(phantom.rows, Y);
  if (column > phantom.nx() || row > phantom.ny()) return 0;
  return phantom.tissue(column, slab, row);
}

}  // namespace

std::array<double, 3> weightedShares(bool centre, bool anterior, bool lateral) {
  const int peripheral = int(anterior) + int(lateral);
  if (!centre || peripheral == 0) return {0.0, 0.0, 0.0};
  const double share = 2.0 / 3.0 / peripheral;
  return {1.0 / 3.0, anterior ? share : 0.0, lateral ? share : 0.0};
}

bool holdsScoredCell(const PhantomMap& phantom, const std::vector<RegionCell>& cells) {
  const int slab = findCell(phantom.slabs, phantom.halfLength);
  for (const RegionCell& cell : cells) {
    const int tissue = tissueAtCell(phantom, slab, cell.ia, cell.iy);
    if (cell.weight > 0 && (tissue == kTissueSoft || tissue == kTissueLung)) return true;
  }
  return false;
}

RegionCells regionCells(const PhantomMap& phantom) {
  RegionCells regions;
  const int hw = steps(phantom.halfWidth);
  const int hd = steps(phantom.halfDepth);
  // A cell n covers steps n - 1 .. n, so |x| < k steps is cells 1..k and
  // a <= |x| < b steps is cells a + 1 .. b.
  addBox(regions.centreBox, 1, 10, 1, 10);
  if (!phantom.described || phantom.chestBoxes) {
    regions.cells[std::size_t(Region::Centre)] = regions.centreBox;
    addBox(regions.cells[std::size_t(Region::Anterior)], 1, 5, hd - 15 + 1, hd - 5);
    addBox(regions.cells[std::size_t(Region::Lateral)], hw - 15 + 1, hw - 5, 1, 5);
  }
  const Region given[3] = {Region::Centre, Region::Anterior, Region::Lateral};
  for (int k = 0; k < 3; ++k)
    if (phantom.regionDiscs[std::size_t(k)]) {
      auto& cells = regions.cells[std::size_t(given[k])];
      cells.clear();
      addDisc(cells, *phantom.regionDiscs[std::size_t(k)]);
    }

  const int slab = findCell(phantom.slabs, phantom.halfLength);
  for (int iy = 1; iy <= std::min(hd, kDoseDepth); ++iy)
    for (int ia = 1; ia <= std::min(hw, kDoseLateral); ++ia) {
      const int tissue = tissueAtCell(phantom, slab, ia, iy);
      if (tissue == kTissueLung) regions.cells[std::size_t(Region::Lung)].push_back({ia, iy});
      if (tissue == kTissueSoft) regions.cells[std::size_t(Region::SoftTissue)].push_back({ia, iy});
    }
  return regions;
}
