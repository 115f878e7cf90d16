#pragma once
// Photon histories in a voxel world, by delta tracking: a flight's free path
// is drawn against a majorant, an attenuation coefficient no voxel on the way
// exceeds at the photon's energy, and a collision at a point is real with the
// probability that the voxel's own coefficient bears to the majorant (a
// virtual one leaves the photon as it was). A flight therefore costs one
// voxel lookup per collision, whatever the number of voxel faces it crosses,
// and the world needs no boundary search. The interactions are the engine's
// (interactions.h), with each material's own tables.
//
// The majorant is either one for the whole grid (the densest material's:
// bone sets it, and in soft tissue, lung and the air around the body most
// collisions are virtual) or one per block of voxels, the flight consuming
// its optical depth block by block at each block's own majorant: the same
// walk with a majorant that is constant in pieces, so the same expectation,
// and air blocks are crossed in one step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "electron_energy.h"
#include "fluorescence.h"
#include "interactions.h"
#include "material_tables.h"
#include "photon.h"
#include "rotation_source.h"
#include "voxel_grid.h"

// Photons softer than this end their history (keV).
inline constexpr float kVoxelLowestEnergy = 5.0f;

// Energy cell k of the majorants is [0.5 k, 0.5 (k + 1)] keV, k = 0..kSpectrumBins.
inline int majorantCell(float energy) {
  const int k = static_cast<int>(energy * 2.0f);
  return k < kSpectrumBins ? k : kSpectrumBins;
}

// The grid in cubes of 2^shift voxels a side (those on the upper faces cut
// short), each with the majorant of the voxels it holds over every energy
// cell. Blocks holding the same materials at the same densities share a
// kind and its row of majorants.
struct VoxelBlocks {
  int shift = 0;
  int nx = 0, ny = 0, nz = 0;          // blocks along each axis
  std::vector<uint32_t> kind;          // per block, x fastest
  int kinds = 0;
  std::vector<float> majorant;         // [energy cell][kind], 1/cm
  // Per kind, the one material of its blocks when they hold only one (at its
  // own density): the walk then need not read the voxel; otherwise -1.
  std::vector<int16_t> material;
  const float* row(float energy) const { return majorant.data() + size_t(majorantCell(energy)) * size_t(kinds); }
  int64_t index(int i, int j, int k) const { return i + int64_t(nx) * (j + int64_t(ny) * k); }
};

// The block side of voxelPhysicsOf, chosen by measurement in the reference
// torso (bench/voxel_bench.cpp).
inline constexpr int kVoxelBlockShift = 3;

// The materials of a world with what the walk needs of each.
struct VoxelPhysics {
  struct Entry {
    MaterialTables tables;
    CrossSectionLogs logs;
    ElectronEnergyTable electron;  // for the track-length estimator's expected deposit (when asked for)
    FluorescenceLines fluorescence;  // lines of at least kVoxelLowestEnergy its photoabsorptions emit
    float density = 0;             // the material's own density, g/cm^3
  };
  std::vector<Entry> materials;  // by material index
  // The majorant of the whole grid over energy cell k, 1/cm.
  std::vector<float> majorant;
  // Per material, its attenuation at unit density over energy cell k, the
  // larger of the cell's ends (cm^2/g), [material][cell].
  std::vector<float> cellAttenuation;
  VoxelBlocks blocks;
  // Dry air, for the beam's way from the focus to the grid.
  MaterialTables air;
  CrossSectionLogs airLogs;
  float airDensity = 0;
  // Whether `electron` was computed: only the track-length estimator needs it.
  bool electronTables = false;
};

// Computes every material's tables (identical compositions once, on
// `threads` threads), the majorant over the densities the grid holds, and
// the blocks' majorants with blocks of 2^blockShift voxels a side; the mean
// electron energies of the track-length estimator only with
// `electronTables` (about a third of the fixed cost in the reference torso).
VoxelPhysics voxelPhysicsOf(const VoxelGrid& grid, int threads = 1, int blockShift = kVoxelBlockShift,
                            bool electronTables = true);

// The blocks of 2^shift voxels a side with their majorants, from the
// materials' attenuation in `physics` (for trying other block sides).
VoxelBlocks voxelBlocksOf(const VoxelGrid& grid, const VoxelPhysics& physics, int shift);

inline float majorantAt(const VoxelPhysics& physics, float energy) {
  return physics.majorant[static_cast<size_t>(majorantCell(energy))];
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
      const VoxelPhysics::Entry& m = physics_.materials[static_cast<size_t>(material)];
      // Less what the fluorescence photons carry away (their flights score it).
      c.deposit = expectedDepositPerLength(c.data, m.electron, energy) -
                  (m.fluorescence.empty() ? 0.0f : c.data.photoelectric * fluorescenceEscape(m.fluorescence, energy));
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

// The majorants a walk draws its free paths against: one for the whole grid,
// or one per block (VoxelPhysics::blocks).
enum class VoxelMajorant { Grid, Blocks };

// Where a flight's real collision took place.
struct VoxelCollision {
  int i, j, k, material;
  int64_t voxel;
  double travelled;  // from the flight's start, cm
};

// The density of voxel `voxel`, whose material is `material`: the density
// volume's where the world has one, the material's otherwise (g/cm^3).
inline float voxelDensity(const VoxelGrid& grid, const VoxelPhysics& physics, int64_t voxel, int material) {
  return grid.density.empty() ? physics.materials[static_cast<size_t>(material)].density
                              : grid.density[static_cast<size_t>(voxel)];
}

namespace voxel_detail {

// One free path's optical depth, -ln r with 0 < r < 1.
template <class Rng>
float opticalDepth(Rng& random) {
  float r;
  do r = drawUniform(random);
  while (!(r > 0.0f));
  return -std::log(r);
}

// Flies the photon from its position along (u, v, w) at the grid's majorant
// to its next real collision (true, the photon moved there) or out of the
// grid (false).
template <class Rng>
bool flyAtGridMajorant(const VoxelGrid& grid, const VoxelPhysics& physics, VoxelAttenuation& attenuation,
                       Rng& random, PhotonState& p, float u, float v, float w, VoxelCollision& at) {
  const float ex = grid.size[0] * static_cast<float>(grid.nx);
  const float ey = grid.size[1] * static_cast<float>(grid.ny);
  const float ez = grid.size[2] * static_cast<float>(grid.nz);
  const float ix = 1.0f / grid.size[0], iy = 1.0f / grid.size[1], iz = 1.0f / grid.size[2];
  const float mumax = majorantAt(physics, p.energy);
  at.travelled = 0;
  for (;;) {
    const float s = opticalDepth(random) / mumax;
    p.X += s * u, p.Y += s * v, p.Z += s * w;
    at.travelled += s;
    if (!(p.X >= 0.0f && p.X < ex && p.Y >= 0.0f && p.Y < ey && p.Z >= 0.0f && p.Z < ez)) return false;
    int i = static_cast<int>(p.X * ix), j = static_cast<int>(p.Y * iy), k = static_cast<int>(p.Z * iz);
    if (i >= grid.nx) i = grid.nx - 1;
    if (j >= grid.ny) j = grid.ny - 1;
    if (k >= grid.nz) k = grid.nz - 1;
    const int64_t voxel = grid.index(i, j, k);
    const int material = grid.material[static_cast<size_t>(voxel)];
    const float mu = voxelDensity(grid, physics, voxel, material) * attenuation.at(material, p.energy).total;
    if (drawUniform(random) * mumax < mu) {
      at = {i, j, k, material, voxel, at.travelled};
      return true;
    }
  }
}

// The same at the blocks' majorants: the optical depth drawn is used up block
// by block along the line (a block's majorant times the length inside it);
// where it runs out within a block, the collision there is real with the
// probability that the voxel's coefficient bears to the block's majorant,
// and a virtual one draws a new depth from that point. The voxel of a
// collision is taken within the block walked, whatever the rounding of its
// position, so that its coefficient never exceeds the majorant used.
template <class Rng>
bool flyAtBlockMajorants(const VoxelGrid& grid, const VoxelPhysics& physics, VoxelAttenuation& attenuation,
                         Rng& random, PhotonState& p, float u, float v, float w, VoxelCollision& at) {
  const VoxelBlocks& blocks = physics.blocks;
  const float* majorant = blocks.row(p.energy);
  const uint32_t* kind = blocks.kind.data();
  const int16_t* only = blocks.material.data();
  const int shift = blocks.shift;
  const int n[3] = {grid.nx, grid.ny, grid.nz};
  const int nb[3] = {blocks.nx, blocks.ny, blocks.nz};
  const float pos[3] = {p.X, p.Y, p.Z}, dir[3] = {u, v, w};
  const int64_t stride[3] = {1, blocks.nx, int64_t(blocks.nx) * blocks.ny};
  int block[3], step[3];
  float next[3], delta[3];
  // The way to the grid's surface, and per axis the way to the block's next
  // face and from face to face.
  float out = std::numeric_limits<float>::infinity();
  int64_t b = 0;
  for (int a = 0; a < 3; ++a) {
    const float size = grid.size[a];
    int index = static_cast<int>(pos[a] / size);
    if (index < 0) index = 0;
    if (index >= n[a]) index = n[a] - 1;
    block[a] = index >> shift;
    b += block[a] * stride[a];
    const float side = size * static_cast<float>(1 << shift);
    if (dir[a] > 0) {
      step[a] = 1;
      next[a] = (static_cast<float>(block[a] + 1) * side - pos[a]) / dir[a];
      delta[a] = side / dir[a];
      out = std::min(out, (size * static_cast<float>(n[a]) - pos[a]) / dir[a]);
    } else if (dir[a] < 0) {
      step[a] = -1;
      next[a] = (static_cast<float>(block[a]) * side - pos[a]) / dir[a];
      delta[a] = -side / dir[a];
      out = std::min(out, -pos[a] / dir[a]);
    } else {
      step[a] = 0;
      next[a] = delta[a] = std::numeric_limits<float>::infinity();
    }
    if (next[a] < 0) next[a] = 0;
  }
  float t = 0;
  float depth = opticalDepth(random);
  for (;;) {
    const uint32_t of = kind[b];
    const float mu = majorant[of];
    const int a = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
    const float end = next[a] < out ? next[a] : out;
    const float inside = (end - t) * mu;
    if (depth < inside) {
      // A collision within this block.
      t += depth / mu;
      const float X = pos[0] + t * u, Y = pos[1] + t * v, Z = pos[2] + t * w;
      int i = static_cast<int>(X / grid.size[0]), j = static_cast<int>(Y / grid.size[1]),
          k = static_cast<int>(Z / grid.size[2]);
      const int i0 = block[0] << shift, j0 = block[1] << shift, k0 = block[2] << shift;
      i = std::clamp(i, i0, std::min(i0 + (1 << shift), n[0]) - 1);
      j = std::clamp(j, j0, std::min(j0 + (1 << shift), n[1]) - 1);
      k = std::clamp(k, k0, std::min(k0 + (1 << shift), n[2]) - 1);
      const int64_t voxel = grid.index(i, j, k);
      const int material = only[of] >= 0 ? only[of] : grid.material[static_cast<size_t>(voxel)];
      const float local = voxelDensity(grid, physics, voxel, material) * attenuation.at(material, p.energy).total;
      if (drawUniform(random) * mu < local) {
        p.X = X, p.Y = Y, p.Z = Z;
        at = {i, j, k, material, voxel, double(t)};
        return true;
      }
      depth = opticalDepth(random);
      continue;
    }
    depth -= inside;
    t = end;
    if (end >= out) return false;
    block[a] += step[a];
    if (block[a] < 0 || block[a] >= nb[a]) return false;
    b += step[a] * stride[a];
    next[a] += delta[a];
  }
}

}  // namespace voxel_detail

// Splitting and Russian roulette by distance along the axis, for the organs
// away from the beam, which only scattered photons reach. Importance doubles
// every `stepCm` beyond the span the beam covers: a photon whose collision
// lies `n` levels further out than it was goes on as 2^n photons of 1/2^n
// its weight, each drawing its own interaction there; one that comes `n`
// levels back goes on with the probability 1/2^n at 2^n its weight. Either
// keeps every deposit's expectation; the far organs get more photons, and
// the time spent on the photons coming back is cut.
struct AxialSplitting {
  bool on = false;
  float lowZ = 0, highZ = 0;  // the beam's span, in the grid's Z (cm)
  float stepCm = 3;           // distance per doubling
  int maxLevel = 5;
  bool roulette = true;  // off: a photon coming back keeps its weight and goes on
  int level(float Z) const {
    const float beyond = std::max(lowZ - Z, Z - highZ);
    if (!(beyond > 0)) return 0;
    return std::min(static_cast<int>(beyond / stepCm), maxLevel);
  }
};

// Runs one history from a photon on the grid's surface to its end.
// `score(voxel, i, j, k, energy, primary)` hears of each deposit (keV times
// the photon's weight) in the voxel of index `voxel` = (i, j, k): with the
// analog estimator at the interaction points, with the track-length
// estimator the expected deposit of every piece of every flight (the
// histories are the same draws for both). With `splitting` on, the photons
// split at a collision wait on a stack of fixed size (when it is full, a
// split makes as many photons as there is room for, at the weight that
// keeps the expectation) and are run to their end one after the other.
template <VoxelEstimator Estimator = VoxelEstimator::Analog, VoxelMajorant Majorant = VoxelMajorant::Blocks,
          class Rng, class Score>
void runVoxelHistory(const VoxelGrid& grid, const VoxelPhysics& physics, VoxelAttenuation& attenuation, Rng& random,
                     PhotonState& p, Score&& score, const AxialSplitting& splitting = {}) {
  constexpr bool trackLength = Estimator == VoxelEstimator::TrackLength;
  struct Waiting {
    PhotonState photon;
    VoxelCollision at;
    int level;
  };
  constexpr int kWaiting = 32;
  Waiting waiting[kWaiting];
  int waitingCount = 0;
  int level = splitting.on ? splitting.level(p.Z) : 0;
  VoxelCollision at;
  bool atCollision = false;
  // Takes the next waiting photon, at its collision; false when none is left.
  auto resume = [&] {
    if (waitingCount == 0) return false;
    const Waiting& w = waiting[--waitingCount];
    p = w.photon, at = w.at, level = w.level;
    atCollision = true;
    return true;
  };
  for (;;) {
    if (!atCollision) {
      const float u = p.sinTheta * p.cosPhi, v = p.cosTheta, w = p.sinTheta * p.sinPhi;
      const float X0 = p.X, Y0 = p.Y, Z0 = p.Z;
      bool collided;
      if constexpr (Majorant == VoxelMajorant::Blocks)
        collided = voxel_detail::flyAtBlockMajorants(grid, physics, attenuation, random, p, u, v, w, at);
      else
        collided = voxel_detail::flyAtGridMajorant(grid, physics, attenuation, random, p, u, v, w, at);
      if constexpr (trackLength) {
        // The expected deposit along the flight's path, from its start to the
        // collision or the grid's surface.
        const bool primary = p.scatterClass == 1;
        const double length = collided ? at.travelled : std::numeric_limits<double>::infinity();
        walkVoxels(grid, X0, Y0, Z0, u, v, w, length, [&](int64_t voxel, int ai, int aj, int ak, double l) {
          const int m = grid.material[static_cast<size_t>(voxel)];
          const float rho = voxelDensity(grid, physics, voxel, m);
          score(voxel, ai, aj, ak, static_cast<float>(l) * rho * attenuation.depositPerLength(m, p.energy) * p.weight,
                primary);
        });
      }
      if (!collided) {
        if (resume()) continue;
        return;
      }
      if (splitting.on) {
        const int now = splitting.level(p.Z);
        if (now > level) {
          const int copies = std::min(1 << (now - level), kWaiting - waitingCount + 1);
          p.weight /= static_cast<float>(copies);
          for (int c = 1; c < copies; ++c) waiting[waitingCount++] = {p, at, now};
        } else if (now < level && splitting.roulette) {
          const float keep = 1.0f / static_cast<float>(1 << (level - now));
          if (!(drawUniform(random) < keep)) {
            if (resume()) continue;
            return;
          }
          p.weight /= keep;
        }
        level = splitting.roulette ? now : std::max(level, now);
      }
    }
    atCollision = false;
    // The voxel's organ is read when the deposit is scored, after the
    // interaction is drawn: ask for it now.
    if constexpr (!trackLength)
      if (!grid.organ.empty()) __builtin_prefetch(grid.organ.data() + at.voxel);
    const int material = at.material;
    const InteractionData& data = attenuation.at(material, p.energy);
    const InteractionTables& tables = physics.materials[static_cast<size_t>(material)].tables.tables;
    const bool primary = p.scatterClass == 1;
    const float r2 = drawUniform(random);
    float cosAngle, sinAngle;
    bool ends = false;
    if (r2 < data.photoThreshold) {
      // A fluorescence photon the absorption leaves goes on from here in a
      // direction of its own; the rest of the energy stays.
      const FluorescenceLines& lines = physics.materials[static_cast<size_t>(material)].fluorescence;
      const float line = lines.empty() ? 0.0f : fluorescenceLine(lines, p.energy, drawUniform(random));
      if constexpr (!trackLength) score(at.voxel, at.i, at.j, at.k, (p.energy - line) * p.weight, primary);
      if (line > 0) {
        p.energy = line;
        p.cosTheta = 1.0f - 2.0f * drawUniform(random);
        p.sinTheta = std::sqrt(std::max(0.0f, 1.0f - p.cosTheta * p.cosTheta));
        const float phi = 6.28318530718f * drawUniform(random);
        p.cosPhi = std::cos(phi), p.sinPhi = std::sin(phi);
        p.scatterClass = 2;
        continue;
      }
      ends = true;
    } else if (r2 < data.coherentThreshold) {
      const ScatterSample sample = sampleCoherent(tables, random, p.energy);
      cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
    } else {
      const ScatterSample sample = sampleIncoherent(tables, random, p.energy);
      if constexpr (!trackLength) score(at.voxel, at.i, at.j, at.k, (p.energy - sample.energy) * p.weight, primary);
      // A photon too soft to go on ends here, its energy not followed (as in
      // the map phantoms).
      if (sample.energy < kVoxelLowestEnergy)
        ends = true;
      else {
        p.energy = sample.energy;
        cosAngle = sample.cosAngle, sinAngle = sample.sinAngle;
      }
    }
    if (ends) {
      if (resume()) continue;
      return;
    }
    rotateDirection(p, cosAngle, sinAngle, random);
    p.scatterClass = 2;
  }
}
