#pragma once
// Photon transport through the phantom's cells: the free path, the walk from
// cell to cell along a straight path, and the history cycle that alternates
// walks with interactions until the photon is absorbed, escapes or is too soft.
#include <cmath>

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
  return c >= 1 && c <= 3 ? c : kTissueAir;
}

// Walks the free path s (cm of unit-density soft tissue) from the photon's
// position and cell. On an interaction returns true with the photon's position
// at the interaction point and its cell the last one walked; returns false when
// the photon leaves the grid.
// `countStep()` is called once per cell visited; benchmarks count with it, the
// engine passes nothing.
struct NoStepCount {
  void operator()() const {}
};

namespace transport_detail {

// The plane the photon meets when it leaves its cell along one axis: the upper
// edge when the endpoint is at or above the current coordinate, else the lower.
struct Crossing {
  bool moves = false;  // the endpoint lies in another cell along this axis
  bool up = false;
  float plane = 0;
};

inline Crossing crossingOf(const CellAxis& axis, int current, int endCell, float from, float to) {
  Crossing c;
  if (endCell == current) return c;
  c.moves = true;
  c.up = to >= from;
  c.plane = c.up ? axis.edge[current] : axis.edge[current - 1];
  return c;
}

}  // namespace transport_detail

template <class CountStep = NoStepCount>
bool walkToInteraction(const PhantomMap& phantom, const PathTrace& t, const float q[4],
                       PhotonState& p, float s, CountStep&& countStep = CountStep{}) {
  using transport_detail::Crossing;
  using transport_detail::crossingOf;
  const int nx = phantom.nx();
  const int ny = phantom.ny();
  float X = p.X, Y = p.Y, Z = p.Z;
  int ix = p.ix, iy = p.iy, iz = p.iz;
  // Each step moves one index by one toward the path's end, so a walk never
  // needs more steps than the grid has cells along its three axes; the cap only
  // guards against rounding that could make an index turn back and forth.
  for (int steps = 0; steps < 4 * (kMaxAxisCells + kMaxAxisCells + 3); ++steps) {
    if (ix < 1 || ix > nx || iz < 1 || iz > 3 || iy < 1 || iy > ny) return false;
    countStep();
    const float qc = q[tissueOf(phantom, ix, iz, iy)];
    const float reach = s / qc;
    const float EX = X + reach * t.dX;
    const float EY = Y + reach * t.dY;
    const float EZ = Z + reach * t.dZ;
    const int ex = findCell(phantom.columns, EX);
    const int ey = findCell(phantom.rows, EY);
    const int ez = findCell(phantom.slabs, EZ);
    if (ex == ix && ey == iy && ez == iz) {
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }

    const Crossing cx = crossingOf(phantom.columns, ix, ex, X, EX);
    const Crossing cy = crossingOf(phantom.rows, iy, ey, Y, EY);
    const Crossing cz = crossingOf(phantom.slabs, iz, ez, Z, EZ);

    // Points where the path meets each candidate plane, from the traces.
    float xAtX = 0, yAtX = 0, zAtX = 0;
    float xAtY = 0, yAtY = 0, zAtY = 0;
    float xAtZ = 0, yAtZ = 0, zAtZ = 0;
    if (cx.moves) xAtX = cx.plane, yAtX = t.myx * cx.plane + t.cyx, zAtX = t.mzx * cx.plane + t.czx;
    if (cy.moves)
      xAtY = (cy.plane - t.cyx) / t.myx, yAtY = cy.plane, zAtY = (cy.plane - t.cyz) / t.myz;
    if (cz.moves)
      xAtZ = (cz.plane - t.czx) / t.mzx, yAtZ = t.myz * cz.plane + t.cyz, zAtZ = cz.plane;

    // The plane crossed first, by squared distances in the projection of the
    // path onto the plane of the two axes compared. Ties go to Y against either
    // other axis, and to Z against X.
    auto xBeforeY = [&] {
      const float dx2 = (xAtX - X) * (xAtX - X) + (yAtX - Y) * (yAtX - Y);
      const float dy2 = (yAtY - Y) * (yAtY - Y) + (xAtY - X) * (xAtY - X);
      return dy2 > dx2;
    };
    auto zBeforeY = [&] {
      const float dz2 = (zAtZ - Z) * (zAtZ - Z) + (yAtZ - Y) * (yAtZ - Y);
      const float dy2 = (yAtY - Y) * (yAtY - Y) + (zAtY - Z) * (zAtY - Z);
      return dy2 > dz2;
    };
    auto xBeforeZ = [&] {
      const float dx2 = (xAtX - X) * (xAtX - X) + (zAtX - Z) * (zAtX - Z);
      const float dz2 = (zAtZ - Z) * (zAtZ - Z) + (xAtZ - X) * (xAtZ - X);
      return dx2 < dz2;
    };
    int axis;  // 0 X, 1 Y, 2 Z
    if (cx.moves && cy.moves && cz.moves) {
      if (!xBeforeZ())
        axis = zBeforeY() ? 2 : 1;
      else
        axis = xBeforeY() ? 0 : 1;
    } else if (cx.moves && cy.moves) {
      axis = xBeforeY() ? 0 : 1;
    } else if (cz.moves && cy.moves) {
      axis = zBeforeY() ? 2 : 1;
    } else if (cx.moves && cz.moves) {
      axis = xBeforeZ() ? 0 : 2;
    } else {
      axis = cx.moves ? 0 : (cy.moves ? 1 : 2);
    }

    float CX, CY, CZ;
    if (axis == 0)
      CX = xAtX, CY = yAtX, CZ = zAtX;
    else if (axis == 1)
      CX = xAtY, CY = yAtY, CZ = zAtY;
    else
      CX = xAtZ, CY = yAtZ, CZ = zAtZ;

    const float lx = X - CX, ly = Y - CY, lz = Z - CZ;
    const float step = std::sqrt(lx * lx + ly * ly + lz * lz);
    s = s - step * qc;
    if (s <= 0.0f) {
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }
    X = CX, Y = CY, Z = CZ;
    if (axis == 0)
      ix += cx.up ? 1 : -1;
    else if (axis == 1)
      iy += cy.up ? 1 : -1;
    else
      iz += cz.up ? 1 : -1;
  }
  return false;
}


// Whether a point lies strictly inside the phantom's box.
inline bool strictlyInsideBox(const PhantomMap& phantom, float X, float Y, float Z) {
  return X > 0.0f && X < phantom.width && Z > 0.0f && Z < phantom.length && Y > 0.0f &&
         Y < phantom.depth;
}

// The interaction data and tissue attenuation of the last energy looked up. A
// photon keeps its energy through a coherent scattering, and every primary of a
// bin starts with the bin's energy, so most paths reuse the previous lookup; the
// values are those a fresh lookup would give, bit for bit.
class AttenuationCache {
 public:
  AttenuationCache(const InteractionTables& tables, const PhantomMap& phantom)
      : tables_(tables), phantom_(phantom) {}

  struct Entry {
    InteractionData data;
    TissueAttenuation tissue;
  };

  const Entry& at(float energy) {
    if (!(energy == energy_)) {
      entry_.data = interactionData(tables_, energy);
      entry_.tissue = tissueAttenuation(phantom_, entry_.data.total);
      energy_ = energy;
    }
    return entry_;
  }

 private:
  const InteractionTables& tables_;
  const PhantomMap& phantom_;
  float energy_ = -1.0f;
  Entry entry_{};
};

// Runs one history from a photon that has entered the phantom's box to its end.
// `score(photon, deposit, kind)` scores a deposit (keV) at the photon's position
// with its weight and class, and returns whether the history goes on.
template <class Score, class CountStep = NoStepCount>
void runHistory(const InteractionTables& tables, const PhantomMap& phantom, RandomState& random,
                AttenuationCache& cache, PhotonState& photon, Score&& score,
                CountStep&& countStep = CountStep{}) {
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
    if (!walkToInteraction(phantom, trace, physics.tissue.q, photon, s, countStep)) return;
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
    photon.ix = findCell(phantom.columns, photon.X);
    photon.iz = findCell(phantom.slabs, photon.Z);
    photon.iy = findCell(phantom.rows, photon.Y);
    photon.scatterClass = 2;
  }
}
