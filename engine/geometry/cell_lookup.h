#pragma once
// Cell lookup along one axis of the phantom grid. Cell i spans edge[i-1]..edge[i]
// (edge[0] = 0); a coordinate belongs to the first cell whose upper edge is at or
// above it, so a point exactly on an edge belongs to the cell below.
#include <cstdint>

inline constexpr int kMaxAxisCells = 120;
inline constexpr int kLookupBins = 1024;  // buckets of the constant-time lookup

struct CellAxis {
  int count = 0;                        // N cells in use
  float width[kMaxAxisCells + 1] = {};  // cells 1..N, cm
  float edge[kMaxAxisCells + 1] = {};   // cumulative edges 0..N, cm

  // Filled by buildEdges: the axis is cut into equal buckets, and bucket b holds
  // a cell index that is never above the answer for any coordinate falling into
  // it; the lookup scans upward from there. Left empty (bucketScale = 0) when the
  // edges are not ascending, in which case the lookup scans from cell 1.
  float bucketScale = 0;                      // buckets per cm
  uint8_t bucketStart[kLookupBins + 1] = {};  // a lower bound of the cell, per bucket
};

// Sums the widths into edges. When the widths add up to `boxSize` the last edge
// is set to exactly `boxSize`, so rounding in the sum cannot put a point inside
// the box beyond the grid. Also builds the buckets of `findCell`.
void buildEdges(CellAxis& axis, float boxSize);

// The first cell i >= 1 with edge[i] >= v, by a plain scan from cell 1; the
// definition `findCell` must agree with.
int findCellLinear(const CellAxis& axis, float v);

// The first cell i >= 1 with edge[i] >= v; 1 for v <= edge[1]; N + 1 beyond the
// last edge (and for NaN). Constant time for the phantom's near-uniform cells.
inline int findCell(const CellAxis& axis, float v) {
  const int n = axis.count;
  if (!(v <= axis.edge[n])) return n + 1;  // beyond the grid, or NaN
  if (v <= axis.edge[1]) return 1;         // also every v below the origin
  if (axis.bucketScale == 0) return findCellLinear(axis, v);
  // edge[1] < v <= edge[n]: the product is finite and below kLookupBins + 1, so
  // the conversion cannot overflow.
  const float scaled = v * axis.bucketScale;
  int i = scaled < static_cast<float>(kLookupBins) ? axis.bucketStart[static_cast<int>(scaled)]
                                                   : axis.bucketStart[kLookupBins];
  while (axis.edge[i] < v) ++i;
  return i;
}
