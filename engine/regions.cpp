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

}  // namespace

RegionCells regionCells(const PhantomMap& phantom) {
  RegionCells regions;
  const int hw = steps(phantom.halfWidth);
  const int hd = steps(phantom.halfDepth);
  // A cell n covers steps n - 1 .. n, so |x| < k steps is cells 1..k and
  // a <= |x| < b steps is cells a + 1 .. b.
  addBox(regions.cells[std::size_t(Region::Centre)], 1, 10, 1, 10);
  addBox(regions.cells[std::size_t(Region::Anterior)], 1, 5, hd - 15 + 1, hd - 5);
  addBox(regions.cells[std::size_t(Region::Lateral)], hw - 15 + 1, hw - 5, 1, 5);

  // Tissue at each cell's centre, looked up in the central slab of the map
  // (|z| < 5 cm lies inside it) on the +x, +y side; the maps are symmetric.
  const int slab = findCell(phantom.slabs, phantom.halfLength);
  for (int iy = 1; iy <= std::min(hd, kDoseDepth); ++iy)
    for (int ia = 1; ia <= std::min(hw, kDoseLateral); ++ia) {
      const float X = phantom.halfWidth + 0.1f * (float(ia) - 0.5f);
      const float Y = phantom.halfDepth + 0.1f * (float(iy) - 0.5f);
      const int column = findCell(phantom.columns, X);
      const int row = findCell(phantom.rows, Y);
      if (column > phantom.nx() || row > phantom.ny()) continue;
      const int tissue = phantom.tissue(column, slab, row);
      if (tissue == kTissueLung) regions.cells[std::size_t(Region::Lung)].push_back({ia, iy});
      if (tissue == kTissueSoft) regions.cells[std::size_t(Region::SoftTissue)].push_back({ia, iy});
    }
  return regions;
}
