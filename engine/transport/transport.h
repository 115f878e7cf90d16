#pragma once
// Photon transport through the phantom's cells: the free path, the walk from
// cell to cell along a straight path, and the history cycle that alternates
// walks with interactions until the photon is absorbed, escapes or is too soft.
#include <cmath>
#include <limits>

#include "cell_lookup.h"
#include "dose_grid.h"
#include "interactions.h"
#include "phantom.h"
#include "photon.h"
#include "random.h"

inline constexpr float kLowestEnergy = 5.0f;  // keV; softer photons end their history

// A path's straight line, held as its traces in three coordinate planes:
// Z = mzx X + czx, Y = myx X + cyx, Y = myz Z + cyz. Points on the path are
// always computed from these, so that every cell sees the same line.
struct PathTrace {
  float dX, dY, dZ;  // direction cosines
  float mzx, czx;
  float myx, cyx;
  float myz, cyz;
};

// Sets up the trace of a path of length s from the photon's position. Returns
// false when the path is parallel to a grid plane, that is when a displacement
// component vanishes in single precision, or when the trace is not finite.
bool setUpPath(const PhotonState& photon, float s, PathTrace& trace);

// The attenuation of the three tissues at the photon's energy: mu(c) = rho(c) *
// tau and the density ratio q(c) = mu(c) / mu(1) that scales the free path.
struct TissueAttenuation {
  float mu[4];  // cm^-1, by tissue code 1..3
  float q[4];   // by tissue code 1..3
};

TissueAttenuation tissueAttenuation(const PhantomMap& phantom, float total);

// The tissue code used for a map cell: codes outside 1..3 are taken as air.
inline int tissueOf(const PhantomMap& phantom, int ix, int iz, int iy) {
  const int c = phantom.tissue(ix, iz, iy);
  return static_cast<unsigned>(c - 1) < 3u ? c : kTissueAir;
}

// The step counter of the engine's own walks: none. Benchmarks pass one that
// counts the cells visited.
struct NoStepCount {
  void operator()() const {}
};

// What a walk reports of each straight piece of flight it makes inside one
// cell: nothing for the analog estimator, which scores at interaction points
// only. A track-length estimator passes a callable taking (tissue code, X, Y,
// Z at the start of the piece, its length in cm).
struct NoTrack {
  void operator()(int, float, float, float, float) const {}
};

namespace transport_detail {

// Whether `v` lies in cell i of an axis, i.e. findCell(axis, v) == i for a cell
// 1 <= i <= N of ascending edges: v at or below the cell's upper edge and above
// its lower one (any v at or below edge[1] belongs to cell 1). NaN lies in none.
inline bool inCell(const CellAxis& axis, int i, float v) {
  return v <= axis.edge[i] && (i == 1 || axis.edge[i - 1] < v);
}

// The point where the path meets one candidate plane. That of a slab plane is
// remembered across the steps of a walk: the plane ahead on an axis stays the
// same while the photon crosses the cells of the other axes, and the point
// depends on nothing else. (For the thin columns and rows recomputing is
// cheaper than a branch that mispredicts at every other step.)
struct PlanePoint {
  float plane = std::numeric_limits<float>::quiet_NaN();  // never equal: empty
  float x = 0, y = 0, z = 0;
};

}  // namespace transport_detail

// Walks the free path s (cm of unit-density soft tissue) from the photon's
// position and cell. On an interaction returns true with the photon's position
// at the interaction point and its cell the last one walked; returns false when
// the photon leaves the grid. `countStep()` is called once per cell visited,
// `track(tissue, X, Y, Z, length)` once per piece of the path inside a cell.
template <class CountStep = NoStepCount, class Track = NoTrack>
bool walkToInteraction(const PhantomMap& phantom, const PathTrace& t, const float q[4], PhotonState& p, float s,
                       CountStep&& countStep = CountStep{}, Track&& track = Track{}) {
  using transport_detail::inCell;
  const CellAxis& cols = phantom.columns;
  const CellAxis& rows = phantom.rows;
  const CellAxis& slabs = phantom.slabs;
  const int nx = phantom.nx();
  const int ny = phantom.ny();
  // Ascending edges are what makes the membership test equal to findCell; the
  // phantom's axes always have them, anything else takes the plain search.
  const bool ascending = cols.bucketScale != 0 && rows.bucketScale != 0 && slabs.bucketScale != 0;
  float X = p.X, Y = p.Y, Z = p.Z;
  int ix = p.ix, iy = p.iy, iz = p.iz;
  transport_detail::PlanePoint atX, atY, atZ;
  // Each step moves one index by one toward the path's end, so a walk never
  // needs more steps than the grid has cells along its three axes; the cap only
  // guards against rounding that could make an index turn back and forth.
  for (int steps = 0; steps < 4 * (kMaxAxisCells + kMaxAxisCells + 3); ++steps) {
    if (ix < 1 || ix > nx || iz < 1 || iz > 3 || iy < 1 || iy > ny) return false;
    countStep();
    const int tissue = tissueOf(phantom, ix, iz, iy);
    const float qc = q[tissue];
    // Soft tissue has q = 1 exactly, and s / 1 is s.
    const float reach = qc == 1.0f ? s : s / qc;
    const float EX = X + reach * t.dX;
    const float EY = Y + reach * t.dY;
    const float EZ = Z + reach * t.dZ;
    bool movesX, movesY, movesZ;
    if (ascending) {
      movesX = !inCell(cols, ix, EX);
      movesY = !inCell(rows, iy, EY);
      movesZ = !inCell(slabs, iz, EZ);
    } else {
      movesX = findCellLinear(cols, EX) != ix;
      movesY = findCellLinear(rows, EY) != iy;
      movesZ = findCellLinear(slabs, EZ) != iz;
    }
    if (!(movesX || movesY || movesZ)) {
      track(tissue, X, Y, Z, reach);
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }

    // The plane the photon meets when it leaves its cell along each axis that
    // changes: the upper edge when the endpoint is at or above the current
    // coordinate, else the lower edge; and the point where the path meets it,
    // from the traces.
    const bool upX = EX >= X, upY = EY >= Y, upZ = EZ >= Z;
    if (movesX) {
      const float plane = upX ? cols.edge[ix] : cols.edge[ix - 1];
      atX = {plane, plane, t.myx * plane + t.cyx, t.mzx * plane + t.czx};
    }
    if (movesY) {
      const float plane = upY ? rows.edge[iy] : rows.edge[iy - 1];
      atY = {plane, (plane - t.cyx) / t.myx, plane, (plane - t.cyz) / t.myz};
    }
    if (movesZ) {
      const float plane = upZ ? slabs.edge[iz] : slabs.edge[iz - 1];
      if (!(plane == atZ.plane)) atZ = {plane, (plane - t.czx) / t.mzx, t.myz * plane + t.cyz, plane};
    }

    // The plane crossed first, by squared distances in the projection of the
    // path onto the plane of the two axes compared. Ties go to Y against either
    // other axis, and to Z against X.
    auto xBeforeY = [&] {
      const float dx2 = (atX.x - X) * (atX.x - X) + (atX.y - Y) * (atX.y - Y);
      const float dy2 = (atY.y - Y) * (atY.y - Y) + (atY.x - X) * (atY.x - X);
      return dy2 > dx2;
    };
    auto zBeforeY = [&] {
      const float dz2 = (atZ.z - Z) * (atZ.z - Z) + (atZ.y - Y) * (atZ.y - Y);
      const float dy2 = (atY.y - Y) * (atY.y - Y) + (atY.z - Z) * (atY.z - Z);
      return dy2 > dz2;
    };
    auto xBeforeZ = [&] {
      const float dx2 = (atX.x - X) * (atX.x - X) + (atX.z - Z) * (atX.z - Z);
      const float dz2 = (atZ.z - Z) * (atZ.z - Z) + (atZ.x - X) * (atZ.x - X);
      return dx2 < dz2;
    };
    int axis;  // 0 X, 1 Y, 2 Z
    if (movesX && movesY && movesZ) {
      if (!xBeforeZ())
        axis = zBeforeY() ? 2 : 1;
      else
        axis = xBeforeY() ? 0 : 1;
    } else if (movesX && movesY) {
      axis = xBeforeY() ? 0 : 1;
    } else if (movesZ && movesY) {
      axis = zBeforeY() ? 2 : 1;
    } else if (movesX && movesZ) {
      axis = xBeforeZ() ? 0 : 2;
    } else {
      axis = movesX ? 0 : (movesY ? 1 : 2);
    }

    const transport_detail::PlanePoint& c = axis == 0 ? atX : (axis == 1 ? atY : atZ);
    const float lx = X - c.x, ly = Y - c.y, lz = Z - c.z;
    const float step = std::sqrt(lx * lx + ly * ly + lz * lz);
    s = s - step * qc;
    if (s <= 0.0f) {
      // Rounding put the plane at or beyond the end: the path ends in this cell.
      track(tissue, X, Y, Z, reach);
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }
    track(tissue, X, Y, Z, step);
    X = c.x, Y = c.y, Z = c.z;
    if (axis == 0)
      ix += upX ? 1 : -1;
    else if (axis == 1)
      iy += upY ? 1 : -1;
    else
      iz += upZ ? 1 : -1;
  }
  return false;
}

// Whether a point lies strictly inside the phantom's box.
inline bool strictlyInsideBox(const PhantomMap& phantom, float X, float Y, float Z) {
  return X > 0.0f && X < phantom.width && Z > 0.0f && Z < phantom.length && Y > 0.0f && Y < phantom.depth;
}

// The interaction data and tissue attenuation of the last energy looked up. A
// photon keeps its energy through a coherent scattering, and every primary of a
// bin starts with the bin's energy, so most paths reuse the previous lookup; the
// values are those a fresh lookup would give, bit for bit.
class AttenuationCache {
 public:
  AttenuationCache(const InteractionTables& tables, const PhantomMap& phantom)
      : tables_(tables), phantom_(phantom), logs_(crossSectionLogs(tables)) {}

  struct Entry {
    InteractionData data;
    TissueAttenuation tissue;
  };

  const Entry& at(float energy) {
    if (!(energy == energy_)) {
      entry_.data = interactionData(tables_, logs_, energy);
      entry_.tissue = tissueAttenuation(phantom_, entry_.data.total);
      energy_ = energy;
    }
    return entry_;
  }

 private:
  const InteractionTables& tables_;
  const PhantomMap& phantom_;
  CrossSectionLogs logs_;
  float energy_ = -1.0f;
  Entry entry_{};
};

// The flight observer of the analog estimator: none.
struct NoFlightTrack {
  void operator()(const PhotonState&, const PathTrace&, const InteractionData&, int, float, float, float, float) const {
  }
  void endFlight(const PhotonState&, const PathTrace&, const InteractionData&) const {}
};

// The history cycle's walk of the exact mode: walkToInteraction, whose
// results are fixed to the bit. `track(photon, trace, data, tissue, X, Y, Z,
// length)` hears of every piece of each flight inside a cell, with the photon
// as it flies (energy, weight and class), the flight's trace and the
// interaction data at its energy; `track.endFlight(photon, trace, data)` of
// the end of each flight.
struct ExactWalk {
  template <class CountStep, class Track>
  static bool fly(const PhantomMap& phantom, const PathTrace& trace, const AttenuationCache::Entry& physics,
                  PhotonState& photon, float s, CountStep& countStep, Track& track) {
    const bool interacts =
        walkToInteraction(phantom, trace, physics.tissue.q, photon, s, countStep,
                          [&track, &photon, &trace, &physics](int tissue, float X, float Y, float Z, float length) {
                            track(photon, trace, physics.data, tissue, X, Y, Z, length);
                          });
    track.endFlight(photon, trace, physics.data);
    return interacts;
  }

  // The cell of the photon's position, after an interaction.
  static void locate(const PhantomMap& phantom, PhotonState& photon) {
    photon.ix = findCell(phantom.columns, photon.X);
    photon.iz = findCell(phantom.slabs, photon.Z);
    photon.iy = findCell(phantom.rows, photon.Y);
  }
};

// Runs one history from a photon that has entered the phantom's box to its end.
// `score(photon, deposit, kind)` scores a deposit (keV) at the photon's position
// with its weight and class, and returns whether the history goes on. `random`
// is any source for which drawUniform(random) gives 0 <= r < 1.
//
// `Walk` walks each flight through the map and tells `track` of its pieces in
// the way that walk describes, and finds the photon's cell after each
// interaction: ExactWalk (the exact mode's) or ParametricWalk (flight_walk.h,
// which asks the phantom as a world, world.h).
template <class Rng, class Score, class CountStep = NoStepCount, class Track = NoFlightTrack, class Walk = ExactWalk>
void runHistory(const InteractionTables& tables, const PhantomMap& phantom, Rng& random, AttenuationCache& cache,
                PhotonState& photon, Score&& score, CountStep&& countStep = CountStep{}, Track&& track = Track{},
                Walk = Walk{}) {
  for (;;) {
    if (photon.energy < kLowestEnergy) return;
    const AttenuationCache::Entry& physics = cache.at(photon.energy);

    // Free path in unit-density soft tissue, and the number that will choose the
    // interaction at its end. A zero would give an infinite path: draw again.
    float r1, r2;
    do {
      r1 = drawUniform(random);
      r2 = drawUniform(random);
    } while (!(r1 > 0.0f));
    const float s = -std::log(r1) / physics.tissue.mu[1];

    PathTrace trace;
    if (!setUpPath(photon, s, trace)) return;
    if (!Walk::fly(phantom, trace, physics, photon, s, countStep, track)) return;
    if (!strictlyInsideBox(phantom, photon.X, photon.Y, photon.Z)) return;

    float newEnergy, cosAngle, sinAngle;
    if (r2 < physics.data.photoThreshold) {
      score(photon, photon.energy, DepositKind::Photoelectric);
      return;
    } else if (r2 < physics.data.coherentThreshold) {
      const ScatterSample sample = sampleCoherent(tables, random, photon.energy);
      newEnergy = photon.energy;
      cosAngle = sample.cosAngle;
      sinAngle = sample.sinAngle;
    } else {
      const ScatterSample sample = sampleIncoherent(tables, random, photon.energy);
      if (!score(photon, photon.energy - sample.energy, DepositKind::Incoherent)) return;
      newEnergy = sample.energy;
      cosAngle = sample.cosAngle;
      sinAngle = sample.sinAngle;
    }

    photon.energy = newEnergy;
    if (photon.energy < kLowestEnergy) return;
    rotateDirection(photon, cosAngle, sinAngle, random);
    Walk::locate(phantom, photon);
    photon.scatterClass = 2;
  }
}
