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
#include <vector>

#include "interactions.h"
#include "material_tables.h"
#include "photon.h"
#include "rotation_source.h"
#include "voxel_grid.h"

// Photons softer than this end their history, their energy deposited where
// they are (keV).
inline constexpr float kVoxelLowestEnergy = 5.0f;

// The materials of a world with what the walk needs of each.
struct VoxelPhysics {
  struct Entry {
    MaterialTables tables;
    CrossSectionLogs logs;
    float density = 0;  // the material's own density, g/cm^3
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

// The interaction data of each material at the energy it was last asked at.
class VoxelAttenuation {
 public:
  explicit VoxelAttenuation(const VoxelPhysics& physics) : physics_(physics), cache_(physics.materials.size()) {}
  const InteractionData& at(int material, float energy) {
    Cached& c = cache_[static_cast<size_t>(material)];
    if (!(c.energy == energy)) {
      const VoxelPhysics::Entry& m = physics_.materials[static_cast<size_t>(material)];
      c.data = interactionData(m.tables.tables, m.logs, energy);
      c.energy = energy;
    }
    return c.data;
  }

 private:
  struct Cached {
    float energy = -1;
    InteractionData data{};
  };
  const VoxelPhysics& physics_;
  std::vector<Cached> cache_;
};

// Brings an emitted photon to the grid: on a hit, fills `photon` (position
// where its line enters the grid, direction, energy, weight: the air's
// transmission on the way when the grid stands in air) and returns true.
bool enterGrid(const VoxelGrid& grid, const VoxelPhysics& physics, const EmittedPhoton& emitted, PhotonState& photon);

// Runs one history from a photon on the grid's surface to its end.
// `score(voxel, i, j, k, energy, primary)` hears of each deposit (keV times
// the photon's weight) in the voxel of index `voxel` = (i, j, k).
template <class Rng, class Score>
void runVoxelHistory(const VoxelGrid& grid, const VoxelPhysics& physics, VoxelAttenuation& attenuation, Rng& random,
                     PhotonState& p, Score&& score) {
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
    for (;;) {
      float r;
      do r = drawUniform(random);
      while (!(r > 0.0f));
      const float s = -std::log(r) / mumax;
      p.X += s * u, p.Y += s * v, p.Z += s * w;
      if (!(p.X >= 0.0f && p.X < ex && p.Y >= 0.0f && p.Y < ey && p.Z >= 0.0f && p.Z < ez)) return;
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
    const InteractionData& data = attenuation.at(material, p.energy);
    const InteractionTables& tables = physics.materials[static_cast<size_t>(material)].tables.tables;
    const bool primary = p.scatterClass == 1;
    const float r2 = drawUniform(random);
    float cosAngle, sinAngle;
    if (r2 < data.photoThreshold) {
      score(voxel, i, j, k, p.energy * p.weight, primary);
      return;
    } else if (r2 < data.coherentThreshold) {
      const ScatterSample sample = sampleCoherent(tables, random, p.energy);
      cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
    } else {
      const ScatterSample sample = sampleIncoherent(tables, random, p.energy);
      if (sample.energy < kVoxelLowestEnergy) {
        score(voxel, i, j, k, p.energy * p.weight, primary);
        return;
      }
      score(voxel, i, j, k, (p.energy - sample.energy) * p.weight, primary);
      p.energy = sample.energy;
      cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
    }
    rotateDirection(p, cosAngle, sinAngle, random);
    p.scatterClass = 2;
  }
}
