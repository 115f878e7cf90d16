#pragma once
// The parallel mode's walk through the phantom map. Each axis keeps the path
// length at which the flight meets its next cell plane, and the walk steps to
// the nearest of the three: the same cells in the same order as the exact
// mode's walk, and the same free path used up in each, but without computing
// crossing points from the path's traces or comparing squared distances.
// Positions are those of the start of the flight plus a path length times the
// direction, so they differ from the exact walk's in rounding only; the
// exact mode keeps its own walk, whose results are fixed to the bit.
#include <cmath>
#include <cstdint>
#include <limits>

#include "phantom.h"
#include "photon.h"
#include "transport.h"

// What a parametric walk reports of each piece of flight inside one cell:
// nothing. An observer takes (tissue code, path length at the piece's start,
// path length at its end), in cm from the start of the flight.
struct NoPieces {
  void operator()(int, double, double) const {}
};

namespace flight_walk_detail {

// The cells of a grid axis as the walk sees them: cell i spans edge[i-1] to
// edge[i], except that cell 1 reaches down without end (the lookup gives 1 for
// every coordinate at or below edge[1]), so a photon never leaves the grid
// through a face at coordinate 0.
struct MapAxis {
  const float* edge;
  int cell;      // current index, 1..count
  int count;     // cells on the axis
  int stepBy;    // +1 or -1, 0 for a direction without this component
  int stride;    // distance between neighbouring cells in the code array
  double start;  // coordinate at the start of the flight
  double inverse;
  double next;  // path length (cm) at which the next plane is met

  void init(const CellAxis& axis, int index, int codeStride, float coordinate, float direction) {
    edge = axis.edge;
    cell = index;
    count = axis.count;
    stride = codeStride;
    start = coordinate;
    inverse = 1.0 / static_cast<double>(direction);
    stepBy = direction > 0.0f ? 1 : (direction < 0.0f ? -1 : 0);
    aim();
  }

  void aim() {
    if (stepBy > 0)
      next = (static_cast<double>(edge[cell]) - start) * inverse;
    else if (stepBy < 0 && cell > 1)
      next = (static_cast<double>(edge[cell - 1]) - start) * inverse;
    else
      next = std::numeric_limits<double>::infinity();
  }

  // Moves to the neighbouring cell; false when that leaves the grid (only
  // upward can it: downward, cell 1 has no plane to cross).
  bool advance(int& code) {
    cell += stepBy;
    code += stepBy * stride;
    if (cell > count) return false;
    aim();
    return true;
  }
};

}  // namespace flight_walk_detail

// Walks the free path s (cm of unit-density soft tissue) from the photon's
// position and cell along the unit direction (dX, dY, dZ), with the tissues'
// density ratios q. On an interaction returns true with the photon at the
// interaction point and in the last cell walked; returns false when the photon
// leaves the grid. `countStep()` is called once per cell visited and
// `pieces(tissue, from, to)` once per piece of the path inside a cell, with
// its path lengths from the start of the flight.
template <class CountStep = NoStepCount, class Pieces = NoPieces>
bool walkFlight(const PhantomMap& phantom, float dX, float dY, float dZ, const float q[4], PhotonState& p, float s,
                CountStep&& countStep = CountStep{}, Pieces&& pieces = Pieces{}) {
  constexpr int kColumnStride = 1;
  constexpr int kSlabStride = kMaxAxisCells + 1;
  constexpr int kRowStride = 4 * (kMaxAxisCells + 1);
  const int nx = phantom.nx();
  const int ny = phantom.ny();
  if (p.ix < 1 || p.ix > nx || p.iz < 1 || p.iz > 3 || p.iy < 1 || p.iy > ny) return false;
  flight_walk_detail::MapAxis x, y, z;
  x.init(phantom.columns, p.ix, kColumnStride, p.X, dX);
  y.init(phantom.rows, p.iy, kRowStride, p.Y, dY);
  z.init(phantom.slabs, p.iz, kSlabStride, p.Z, dZ);
  const int8_t* codes = &phantom.code[0][0][0];
  int code = p.iy * kRowStride + p.iz * kSlabStride + p.ix;
  // Path lengths and the free path left are kept in double precision, so that
  // each plane is met where the single-precision start and direction put it.
  double walked = 0.0;  // path length so far, cm
  double left = s;      // free path left, cm of unit-density soft tissue

  // Each step moves one index by one in the flight's direction, so no walk
  // needs more steps than the grid has cells; the cap is a guard only.
  for (int steps = 0; steps < 2 * (kMaxAxisCells + kMaxAxisCells + 3); ++steps) {
    countStep();
    const int c = codes[code];
    const int tissue = static_cast<unsigned>(c - 1) < 3u ? c : kTissueAir;
    const double qc = q[tissue];
    // The nearest plane, chosen by name rather than through a pointer, so
    // that the three axes can stay in registers.
    int axis = 0;
    double plane = x.next;
    if (y.next < plane) plane = y.next, axis = 1;
    if (z.next < plane) plane = z.next, axis = 2;
    // The free path the cell takes up to its plane; the flight ends in the
    // cell when that is all there is left (no plane ahead costs infinity).
    const double length = plane > walked ? plane - walked : 0.0;
    const double cost = length * qc;
    if (left <= cost) {
      // Soft tissue has q = 1 exactly, and s / 1 is s.
      const double end = walked + (qc == 1.0 ? left : left / qc);
      pieces(tissue, walked, end);
      p.X = static_cast<float>(p.X + end * dX);
      p.Y = static_cast<float>(p.Y + end * dY);
      p.Z = static_cast<float>(p.Z + end * dZ);
      p.ix = x.cell, p.iy = y.cell, p.iz = z.cell;
      return true;
    }
    left -= cost;
    if (plane > walked) {
      pieces(tissue, walked, plane);
      walked = plane;
    }
    if (!(axis == 0 ? x.advance(code) : (axis == 1 ? y.advance(code) : z.advance(code)))) return false;
  }
  return false;
}

// The history cycle's walk of the parallel mode (see runHistory): the path is
// set up as for the exact walk, so that the same paths end a history, and then
// walked parametrically. `track` hears track.beginFlight(photon, trace, data)
// before, track(tissue, from, to) for every piece and track.endFlight() after
// each flight.
struct ParametricWalk {
  template <class CountStep, class Track>
  static bool fly(const PhantomMap& phantom, const PathTrace& trace, const AttenuationCache::Entry& physics,
                  PhotonState& photon, float s, CountStep& countStep, Track& track) {
    track.beginFlight(photon, trace, physics.data);
    const bool interacts =
        walkFlight(phantom, trace.dX, trace.dY, trace.dZ, physics.tissue.q, photon, s, countStep, track);
    track.endFlight();
    return interacts;
  }
};

// The flight observer of the analog estimator on the parametric walk: none.
struct NoFlightPieces {
  void beginFlight(const PhotonState&, const PathTrace&, const InteractionData&) const {}
  void operator()(int, double, double) const {}
  void endFlight() const {}
};
