#pragma once
// The exact walk of a straight segment through the folded dose grid: every
// crossing of a cell plane x = 0.1 i, y = 0.1 j or z = 0.5 k is found, and each
// dose cell receives the length of the segment inside it. The folding at the
// planes x = 0, y = 0 and z = 0 is the one deposits use: the cell of a point is
// trunc(10 |x|) + 1, trunc(2 |z|) + 1, trunc(10 |y|) + 1.
#include <cmath>
#include <limits>
#include <type_traits>

#include "dose_grid.h"

namespace dose_traversal_detail {

// The walk runs in units of cells: u = 10 x, v = 10 y, w = 2 z, so that every
// cell plane is an integer.
struct Axis {
  int cell;       // floor of the coordinate, in cell units (signed)
  int folded;     // the folded 1-based index of that cell
  int stepBy;     // +1 or -1, 0 for a direction without this component
  float start;    // coordinate at t = 0, cell units
  float inverse;  // path length (cm) per cell unit along this axis
  float next;     // path length (cm) at which the next plane is met

  void init(float coordinate, float direction) {
    start = coordinate;
    const int truncated = static_cast<int>(coordinate);  // |coordinate| is far below INT_MAX here
    cell = static_cast<float>(truncated) > coordinate ? truncated - 1 : truncated;
    if (direction > 0.0f) {
      stepBy = 1;
    } else if (direction < 0.0f) {
      stepBy = -1;
      // On a plane and moving down: the path lies in the cell below.
      if (static_cast<float>(cell) == coordinate) --cell;
    } else {
      stepBy = 0;
    }
    inverse = stepBy != 0 ? 1.0f / direction : 0.0f;
    fold();
    aim();
  }

  void fold() { folded = cell >= 0 ? cell + 1 : -cell; }

  void aim() {
    if (stepBy == 0) {
      next = std::numeric_limits<float>::infinity();
      return;
    }
    const float plane = static_cast<float>(stepBy > 0 ? cell + 1 : cell);
    next = (plane - start) * inverse;
  }

  void advance() {
    cell += stepBy;
    fold();
    aim();
  }
};

}  // namespace dose_traversal_detail

// Walks the segment from the centred point (x, y, z) (cm) along the unit
// direction (dx, dy, dz) for `length` cm and calls visit(ia, iz, iy, piece) for
// every dose cell it passes, in order, with the length `piece` (cm) inside it.
// The pieces add up to `length`. Indexes are folded but not limited: the caller
// decides which cells exist. A segment that passes a cell plane on the fold
// (x = 0, say) visits the same folded cell twice in a row.
template <class Visit>
void traverseDoseCells(float x, float y, float z, float dx, float dy, float dz, float length, Visit&& visit) {
  if (!(length > 0.0f)) return;
  // Coordinates of the phantom lie within a few hundred cells of the centre;
  // anything else (or NaN) is no segment of it.
  if (!(std::fabs(x) < 1.0e5f && std::fabs(y) < 1.0e5f && std::fabs(z) < 1.0e5f)) return;
  dose_traversal_detail::Axis u, v, w;
  u.init(10.0f * x, 10.0f * dx);
  v.init(10.0f * y, 10.0f * dy);
  w.init(2.0f * z, 2.0f * dz);
  float t = 0.0f;
  // Each step crosses at least one plane, so the planes between the two ends
  // bound the number of steps; the margin absorbs rounding at the ends.
  const float planes = length * (std::fabs(10.0f * dx) + std::fabs(10.0f * dy) + std::fabs(2.0f * dz));
  if (!(planes < 1.0e6f)) return;  // not a finite segment of the phantom's size
  const int maxSteps = static_cast<int>(planes) + 8;
  for (int step = 0; step < maxSteps; ++step) {
    float reach = u.next < v.next ? u.next : v.next;
    if (w.next < reach) reach = w.next;
    if (reach >= length) {
      visit(u.folded, w.folded, v.folded, length - t);
      return;
    }
    if (reach > t) {
      visit(u.folded, w.folded, v.folded, reach - t);
      t = reach;
    }
    // Every axis whose plane is met here moves on (an edge or corner of
    // several cells is passed in one step).
    if (u.next == reach) u.advance();
    if (v.next == reach) v.advance();
    if (w.next == reach) w.advance();
  }
  // Rounding kept the walk short of the end: the rest lies in the last cell.
  if (length > t) visit(u.folded, w.folded, v.folded, length - t);
}

// The folded dose grid of one class as a flat array, for the walk below: cell
// (ia, iz, iy) is base[(ia - 1) + (iy - 1) * depthStride + (iz - 1) *
// axialStride], and cells beyond the limits are never written. With `Marks`,
// every cell written also marks its block of kMarkedBlockCells positions in
// `marks`, so that the reader of a sparse grid can visit those blocks alone.
inline constexpr unsigned kMarkedBlockCells = 64;

template <class Value, bool Marks = false>
struct FoldedCells {
  Value* base;      // cell (1, 1, 1)
  int depthStride;  // from iy to iy + 1
  int axialStride;  // from iz to iz + 1
  int lateral;      // highest ia written
  int depth;        // highest iy written
  int axial;        // highest iz written
  bool* marks = nullptr;  // with Marks: one flag per block of the plane

  void add(int index, Value amount) const {
    base[index] += amount;
    if constexpr (Marks) marks[static_cast<unsigned>(index) / kMarkedBlockCells] = true;
  }
};

// The cells of class m (1 primary, 2 scattered) of any grid with at(m, ia, iz,
// iy) returning a reference into one array (float or double), within
// `lateral` and `depth`; a grid that marks what is written gives its own.
template <class Grid>
auto foldedCells(Grid& grid, int m, int lateral, int depth) {
  if constexpr (requires { grid.foldedCells(m, lateral, depth); }) {
    return grid.foldedCells(m, lateral, depth);
  } else {
    using Value = std::remove_reference_t<decltype(grid.at(m, 1, 1, 1))>;
    Value* base = &grid.at(m, 1, 1, 1);
    return FoldedCells<Value>{base,
                              static_cast<int>(&grid.at(m, 1, 1, 2) - base),
                              static_cast<int>(&grid.at(m, 1, 2, 1) - base),
                              lateral,
                              depth,
                              kDoseAxial};
  }
}

namespace dose_traversal_detail {

// One axis of the lean walk: the signed cell, its folded index, and the path
// length at the next plane, advanced by adding the length between planes.
// Lengths are kept in double precision so that the sums stay as close to the
// planes as a fresh product would be.
struct LeanAxis {
  double next;     // path length (cm) at which the next plane is met
  double between;  // path length (cm) from one plane to the next
  int cell;        // floor of the coordinate, in cell units (signed)
  int folded;      // 1-based folded index
  int stepBy;      // +1, -1, or 0 for a direction without this component

  void init(float coordinate, float direction) {
    const int truncated = static_cast<int>(coordinate);  // |coordinate| is far below INT_MAX here
    cell = static_cast<float>(truncated) > coordinate ? truncated - 1 : truncated;
    stepBy = direction > 0.0f ? 1 : (direction < 0.0f ? -1 : 0);
    // On a plane and moving down: the path lies in the cell below.
    if (stepBy < 0 && static_cast<float>(cell) == coordinate) --cell;
    folded = cell >= 0 ? cell + 1 : -cell;
    if (stepBy == 0) {
      next = between = std::numeric_limits<double>::infinity();
      return;
    }
    const double inverse = 1.0 / static_cast<double>(direction);
    between = std::fabs(inverse);
    next = (static_cast<double>(stepBy > 0 ? cell + 1 : cell) - static_cast<double>(coordinate)) * inverse;
  }

  // Moves one cell on and returns the change of the folded index.
  int advance() {
    cell += stepBy;
    next += between;
    const int was = folded;
    folded = cell >= 0 ? cell + 1 : -cell;
    return folded - was;
  }
};

}  // namespace dose_traversal_detail

// The walk of traverseDoseCells made for scoring: each dose cell within the
// limits of `cells` that the segment from the centred point (x, y, z) (cm) along
// the unit direction (dx, dy, dz) passes receives its length inside it times
// `perLength`. One running index into the grid follows the walk; the limits
// are tested only when it moves. The same cells receive the same lengths as
// from traverseDoseCells, to rounding.
template <class Value, bool Marks>
void depositAlongSegment(const FoldedCells<Value, Marks>& cells, float x, float y, float z, float dx, float dy, float dz,
                                float length, float perLength) {
  if (!(length > 0.0f)) return;
  if (!(std::fabs(x) < 1.0e5f && std::fabs(y) < 1.0e5f && std::fabs(z) < 1.0e5f)) return;
  const float planes = length * (std::fabs(10.0f * dx) + std::fabs(10.0f * dy) + std::fabs(2.0f * dz));
  if (!(planes < 1.0e6f)) return;  // not a finite segment of the phantom's size
  dose_traversal_detail::LeanAxis u, v, w;
  u.init(10.0f * x, 10.0f * dx);
  v.init(10.0f * y, 10.0f * dy);
  w.init(2.0f * z, 2.0f * dz);
  int index = (u.folded - 1) + (v.folded - 1) * cells.depthStride + (w.folded - 1) * cells.axialStride;
  bool inside = u.folded <= cells.lateral && v.folded <= cells.depth && w.folded <= cells.axial;
  const double total = length;
  double t = 0.0;
  const int maxSteps = static_cast<int>(planes) + 8;
  for (int step = 0; step < maxSteps; ++step) {
    // The nearest plane, chosen by name rather than through a pointer, so
    // that the three axes can stay in registers.
    int axis = 0;
    double reach = u.next;
    if (v.next < reach) reach = v.next, axis = 1;
    if (w.next < reach) reach = w.next, axis = 2;
    if (reach >= total) break;
    // An edge or corner of several cells is passed one plane at a time; the
    // cells between receive nothing.
    if (inside) cells.add(index, static_cast<Value>(static_cast<float>(reach - t) * perLength));
    t = reach;
    int moved;
    if (axis == 0) {
      moved = u.advance();
    } else if (axis == 1) {
      moved = v.advance() * cells.depthStride;
    } else {
      moved = w.advance() * cells.axialStride;
    }
    if (moved != 0) {
      index += moved;
      inside = u.folded <= cells.lateral && v.folded <= cells.depth && w.folded <= cells.axial;
    }
  }
  // The rest of the segment, or what rounding kept the walk short of.
  if (inside && total > t) cells.add(index, static_cast<Value>(static_cast<float>(total - t) * perLength));
}
