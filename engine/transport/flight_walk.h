#pragma once
// The parallel mode's walk through the phantom: a flight asks the world
// (world.h) for the distance to each boundary in turn and uses up its free
// path cell by cell. Through the map (map_world.h) each axis keeps the path
// length at which the flight meets its next cell plane, and the ray steps to
// the nearest of the three: the same cells in the same order as the exact
// mode's walk, and the same free path used up in each, but without computing
// crossing points from the path's traces or comparing squared distances.
// Positions are those of the start of the flight plus a path length times the
// direction, so they differ from the exact walk's in rounding only; the
// exact mode keeps its own walk, whose results are fixed to the bit.
#include <utility>

#include "map_world.h"
#include "phantom.h"
#include "photon.h"
#include "transport.h"
#include "world.h"

// What a parametric walk reports of each piece of flight inside one cell:
// nothing. An observer takes (tissue code, path length at the piece's start,
// path length at its end), in cm from the start of the flight.
struct NoPieces {
  void operator()(int, double, double) const {}
};

// Walks the free path s (cm of unit-density soft tissue) through `world`
// from the photon's position and cell along the unit direction (dX, dY, dZ),
// with the materials' density ratios q. On an interaction returns true with
// the photon at the interaction point and in the last cell walked; returns
// false when the photon leaves the world. `countStep()` is called once per
// cell visited and `pieces(material, from, to)` once per piece of the path
// inside a cell, with its path lengths from the start of the flight.
template <World W, class CountStep = NoStepCount, class Pieces = NoPieces>
bool walkFlight(const W& world, float dX, float dY, float dZ, const float q[4], PhotonState& p, float s,
                CountStep&& countStep = CountStep{}, Pieces&& pieces = Pieces{}) {
  const WorldCell start{p.ix, p.iy, p.iz};
  if (!world.holds(start)) return false;
  auto ray = world.ray(start, p.X, p.Y, p.Z, dX, dY, dZ);
  // Path lengths and the free path left are kept in double precision, so that
  // each boundary is met where the single-precision start and direction put it.
  double walked = 0.0;  // path length so far, cm
  double left = s;      // free path left, cm of unit-density soft tissue

  // The bound on the cells a ray crosses is a guard only.
  const int most = world.mostCrossings();
  for (int steps = 0; steps < most; ++steps) {
    countStep();
    const int material = ray.material();
    const double qc = q[material];
    const double plane = ray.boundary();
    // The free path the cell takes up to its boundary; the flight ends in the
    // cell when that is all there is left (no boundary ahead costs infinity).
    const double length = plane > walked ? plane - walked : 0.0;
    const double cost = length * qc;
    if (left <= cost) {
      // Soft tissue has q = 1 exactly, and s / 1 is s.
      const double end = walked + (qc == 1.0 ? left : left / qc);
      pieces(material, walked, end);
      p.X = static_cast<float>(p.X + end * dX);
      p.Y = static_cast<float>(p.Y + end * dY);
      p.Z = static_cast<float>(p.Z + end * dZ);
      const WorldCell last = ray.cell();
      p.ix = last.ix, p.iy = last.iy, p.iz = last.iz;
      return true;
    }
    left -= cost;
    if (plane > walked) {
      pieces(material, walked, plane);
      walked = plane;
    }
    if (!ray.cross()) return false;
  }
  return false;
}

// The same walk through the phantom map.
template <class CountStep = NoStepCount, class Pieces = NoPieces>
bool walkFlight(const PhantomMap& phantom, float dX, float dY, float dZ, const float q[4], PhotonState& p, float s,
                CountStep&& countStep = CountStep{}, Pieces&& pieces = Pieces{}) {
  return walkFlight(MapWorld(phantom), dX, dY, dZ, q, p, s, std::forward<CountStep>(countStep),
                    std::forward<Pieces>(pieces));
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
        walkFlight(MapWorld(phantom), trace.dX, trace.dY, trace.dZ, physics.tissue.q, photon, s, countStep, track);
    track.endFlight();
    return interacts;
  }

  // The region at the photon's position, after an interaction.
  static void locate(const PhantomMap& phantom, PhotonState& photon) {
    const WorldCell cell = MapWorld(phantom).cellAt(photon.X, photon.Y, photon.Z);
    photon.ix = cell.ix, photon.iy = cell.iy, photon.iz = cell.iz;
  }
};

// The flight observer of the analog estimator on the parametric walk: none.
struct NoFlightPieces {
  void beginFlight(const PhotonState&, const PathTrace&, const InteractionData&) const {}
  void operator()(int, double, double) const {}
  void endFlight() const {}
};
