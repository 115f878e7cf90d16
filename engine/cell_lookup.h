#pragma once
// Cell lookup along one axis of the phantom grid. Cell i spans edge[i-1]..edge[i]
// (edge[0] = 0); a coordinate belongs to the first cell whose upper edge is at or
// above it, so a point exactly on an edge belongs to the cell below.
inline constexpr int kMaxAxisCells = 120;

struct CellAxis {
  int count = 0;                        // N cells in use
  float width[kMaxAxisCells + 1] = {};  // cells 1..N, cm
  float edge[kMaxAxisCells + 1] = {};   // cumulative edges 0..N, cm
};

// Sums the widths into edges. When the widths add up to `boxSize` the last edge
// is set to exactly `boxSize`, so rounding in the sum cannot put a point inside
// the box beyond the grid.
void buildEdges(CellAxis& axis, float boxSize);

// The first cell i >= 1 with edge[i] >= v; 1 for v <= edge[1]; N + 1 beyond the
// last edge (and for NaN).
int findCell(const CellAxis& axis, float v);
