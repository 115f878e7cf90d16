#pragma once
// Photon transport through the phantom's cells: the free path, the walk from
// cell to cell along a straight path, and the history cycle that alternates
// walks with interactions until the photon is absorbed, escapes or is too soft.
#include <cmath>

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
bool walkToInteraction(const PhantomMap& phantom, const PathTrace& trace, const float q[4],
                       PhotonState& photon, float s);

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
template <class Score>
void runHistory(const InteractionTables& tables, const PhantomMap& phantom, RandomState& random,
                AttenuationCache& cache, PhotonState& photon, Score&& score) {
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
    if (!walkToInteraction(phantom, trace, physics.tissue.q, photon, s)) return;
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
