#pragma once
// Photon histories in a voxel world, by delta tracking: a flight's free path
// is drawn against the majorant, the largest attenuation coefficient any
// voxel has at the photon's energy, and a collision at a point is real with
// the probability that the voxel's own coefficient bears to the majorant (a
// virtual one leaves the photon as it was). A flight therefore costs one
// voxel lookup per collision, whatever the number of voxel faces it crosses,
// and the world needs no boundary search. The interactions are the engine's
// (interactions.h), with each material's own tables.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "electron_energy.h"
#include "interactions.h"
#include "material_tables.h"
#include "photon.h"
#include "rotation_source.h"
#include "voxel_grid.h"

// Photons softer than this end their history (keV).
inline constexpr float kVoxelLowestEnergy = 5.0f;

// The materials of a world with what the walk needs of each.
struct VoxelPhysics {
  struct Entry {
    MaterialTables tables;
    CrossSectionLogs logs;
    ElectronEnergyTable electron;  // for the track-length estimator's expected deposit
    float density = 0;             // the material's own density, g/cm^3
  };
  std::vector<Entry> materials;  // by material index
  // The majorant over energy cell k = [0.5 k, 0.5 (k + 1)] keV, 1/cm.
  std::vector<float> majorant;
  // Dry air, for the beam's way from the focus to the grid.
  MaterialTables air;
  CrossSectionLogs airLogs;
  float airDensity = 0;
};

// Computes every material's tables (identical compositions once, on
// `threads` threads) and the majorant over the densities the grid holds.
VoxelPhysics voxelPhysicsOf(const VoxelGrid& grid, int threads = 1);

inline float majorantAt(const VoxelPhysics& physics, float energy) {
  int k = static_cast<int>(energy * 2.0f);
  if (k >= static_cast<int>(physics.majorant.size())) k = static_cast<int>(physics.majorant.size()) - 1;
  return physics.majorant[static_cast<size_t>(k)];
}

// The interaction data of each material at the energy it was last asked at,
// and the energy a photon of that energy leaves per unit path length and
// unit density there (keV cm^2/g), for the track-length estimator.
class VoxelAttenuation {
 public:
  explicit VoxelAttenuation(const VoxelPhysics& physics) : physics_(physics), cache_(physics.materials.size()) {}
  const InteractionData& at(int material, float energy) { return entry(material, energy).data; }
  float depositPerLength(int material, float energy) {
    Cached& c = entry(material, energy);
    if (!(c.depositEnergy == energy)) {
      c.deposit = expectedDepositPerLength(c.data, physics_.materials[static_cast<size_t>(material)].electron, energy);
      c.depositEnergy = energy;
    }
    return c.deposit;
  }

 private:
  struct Cached {
    float energy = -1;
    InteractionData data{};
    float depositEnergy = -1;
    float deposit = 0;
  };
  Cached& entry(int material, float energy) {
    Cached& c = cache_[static_cast<size_t>(material)];
    if (!(c.energy == energy)) {
      const VoxelPhysics::Entry& m = physics_.materials[static_cast<size_t>(material)];
      c.data = interactionData(m.tables.tables, m.logs, energy);
      c.energy = energy;
    }
    return c;
  }
  const VoxelPhysics& physics_;
  std::vector<Cached> cache_;
};

// Brings an emitted photon to the grid: on a hit, fills `photon` (position
// where its line enters the grid, direction, energy, weight: the air's
// transmission on the way when the grid stands in air) and returns true.
bool enterGrid(const VoxelGrid& grid, const VoxelPhysics& physics, const EmittedPhoton& emitted, PhotonState& photon);

// The estimators of a voxel world's dose: deposits scored where the photons
// interact, or the expected deposit scored along every flight.
enum class VoxelEstimator { Analog, TrackLength };

// Walks the straight piece of flight of length `length` (cm; infinity: to
// the grid's surface) from (X, Y, Z) along (u, v, w), voxel by voxel, and
// calls piece(voxel, i, j, k, l) with the length l inside each.
template <class Piece>
void walkVoxels(const VoxelGrid& grid, float X, float Y, float Z, float u, float v, float w, double length,
                Piece&& piece) {
  const int n[3] = {grid.nx, grid.ny, grid.nz};
  const double pos[3] = {X, Y, Z}, dir[3] = {u, v, w};
  int index[3], step[3];
  double next[3], delta[3];
  for (int a = 0; a < 3; ++a) {
    const double size = grid.size[a];
    index[a] = static_cast<int>(pos[a] / size);
    if (index[a] < 0) index[a] = 0;
    if (index[a] >= n[a]) index[a] = n[a] - 1;
    if (dir[a] > 0) {
      step[a] = 1;
      next[a] = ((index[a] + 1) * size - pos[a]) / dir[a];
      delta[a] = size / dir[a];
    } else if (dir[a] < 0) {
      step[a] = -1;
      next[a] = (index[a] * size - pos[a]) / dir[a];
      delta[a] = -size / dir[a];
    } else {
      step[a] = 0;
      next[a] = delta[a] = std::numeric_limits<double>::infinity();
    }
    if (next[a] < 0) next[a] = 0;
  }
  double t = 0;
  for (;;) {
    const int a = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
    const double end = next[a] < length ? next[a] : length;
    if (end > t) piece(grid.index(index[0], index[1], index[2]), index[0], index[1], index[2], end - t);
    if (end >= length) return;
    t = end;
    index[a] += step[a];
    if (index[a] < 0 || index[a] >= n[a]) return;
    next[a] += delta[a];
  }
}

// Runs one history from a photon on the grid's surface to its end.
// `score(voxel, i, j, k, energy, primary)` hears of each deposit (keV times
// the photon's weight) in the voxel of index `voxel` = (i, j, k): with the
// analog estimator at the interaction points, with the track-length
// estimator the expected deposit of every piece of every flight (the
// histories are the same draws for both).
template <VoxelEstimator Estimator = VoxelEstimator::Analog, class Rng, class Score>
void runVoxelHistory(const VoxelGrid& grid, const VoxelPhysics& physics, VoxelAttenuation& attenuation, Rng& random,
                     PhotonState& p, Score&& score) {
  constexpr bool trackLength = Estimator == VoxelEstimator::TrackLength;
  const float ex = grid.size[0] * static_cast<float>(grid.nx);
  const float ey = grid.size[1] * static_cast<float>(grid.ny);
  const float ez = grid.size[2] * static_cast<float>(grid.nz);
  const float ix = 1.0f / grid.size[0], iy = 1.0f / grid.size[1], iz = 1.0f / grid.size[2];
  const bool densityVolume = !grid.density.empty();
  for (;;) {
    const float mumax = majorantAt(physics, p.energy);
    const float u = p.sinTheta * p.cosPhi, v = p.cosTheta, w = p.sinTheta * p.sinPhi;
    int i, j, k, material;
    int64_t voxel;
    const float X0 = p.X, Y0 = p.Y, Z0 = p.Z;
    double travelled = 0;
    // The expected deposit along the flight's path, from its start to `length`.
    auto scoreTrack = [&](double length) {
      const bool primary = p.scatterClass == 1;
      walkVoxels(grid, X0, Y0, Z0, u, v, w, length, [&](int64_t at, int ai, int aj, int ak, double l) {
        const int m = grid.material[static_cast<size_t>(at)];
        const float rho = densityVolume ? grid.density[static_cast<size_t>(at)]
                                        : physics.materials[static_cast<size_t>(m)].density;
        score(at, ai, aj, ak, static_cast<float>(l) * rho * attenuation.depositPerLength(m, p.energy) * p.weight,
              primary);
      });
    };
    for (;;) {
      float r;
      do r = drawUniform(random);
      while (!(r > 0.0f));
      const float s = -std::log(r) / mumax;
      p.X += s * u, p.Y += s * v, p.Z += s * w;
      if constexpr (trackLength) travelled += s;
      if (!(p.X >= 0.0f && p.X < ex && p.Y >= 0.0f && p.Y < ey && p.Z >= 0.0f && p.Z < ez)) {
        if constexpr (trackLength) scoreTrack(std::numeric_limits<double>::infinity());
        return;
      }
      i = static_cast<int>(p.X * ix), j = static_cast<int>(p.Y * iy), k = static_cast<int>(p.Z * iz);
      if (i >= grid.nx) i = grid.nx - 1;
      if (j >= grid.ny) j = grid.ny - 1;
      if (k >= grid.nz) k = grid.nz - 1;
      voxel = grid.index(i, j, k);
      material = grid.material[static_cast<size_t>(voxel)];
      const float density = densityVolume ? grid.density[static_cast<size_t>(voxel)]
                                          : physics.materials[static_cast<size_t>(material)].density;
      const float mu = density * attenuation.at(material, p.energy).total;
      if (drawUniform(random) * mumax < mu) break;
    }
    if constexpr (trackLength) scoreTrack(travelled);
    const InteractionData& data = attenuation.at(material, p.energy);
    const InteractionTables& tables = physics.materials[static_cast<size_t>(material)].tables.tables;
    const bool primary = p.scatterClass == 1;
    const float r2 = drawUniform(random);
    float cosAngle, sinAngle;
    if (r2 < data.photoThreshold) {
      if constexpr (!trackLength) score(voxel, i, j, k, p.energy * p.weight, primary);
      return;
    } else if (r2 < data.coherentThreshold) {
      const ScatterSample sample = sampleCoherent(tables, random, p.energy);
      cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
    } else {
      const ScatterSample sample = sampleIncoherent(tables, random, p.energy);
      if constexpr (!trackLength) score(voxel, i, j, k, (p.energy - sample.energy) * p.weight, primary);
      // A photon too soft to go on ends here, its energy not followed (as in
      // the map phantoms).
      if (sample.energy < kVoxelLowestEnergy) return;
      p.energy = sample.energy;
      cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
    }
    rotateDirection(p, cosAngle, sinAngle, random);
    p.scatterClass = 2;
  }
}
