#pragma once
// The exact walk of a straight segment through the folded dose grid: every
// crossing of a cell plane x = 0.1 i, y = 0.1 j or z = 0.5 k is found, and each
// dose cell receives the length of the segment inside it. The folding at the
// planes x = 0, y = 0 and z = 0 is the one deposits use: the cell of a point is
// trunc(10 |x|) + 1, trunc(2 |z|) + 1, trunc(10 |y|) + 1.
#include <cmath>
#include <limits>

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
