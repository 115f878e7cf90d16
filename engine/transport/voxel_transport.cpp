#include "voxel_transport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Materials with the same elements share their tables.
bool sameComposition(const Material& a, const Material& b) {
  if (a.elements.size() != b.elements.size()) return false;
  for (size_t i = 0; i < a.elements.size(); ++i)
    if (a.elements[i].Z != b.elements[i].Z || a.elements[i].massFraction != b.elements[i].massFraction) return false;
  return true;
}

// Over the rounding of the coefficients' lookups.
constexpr float kMajorantMargin = 1.0001f;

// A density rounded up to the next of 64 steps per octave: blocks of a
// density volume then fall into few kinds, at majorants at most 1.1 % high.
float roundedUp(float density) {
  const double step = std::exp2(std::ceil(std::log2(double(density)) * 64.0) / 64.0);
  float r = static_cast<float>(step);
  while (double(r) < double(density)) r = std::nextafter(r, std::numeric_limits<float>::infinity());
  return r;
}

// The largest table of blocks' majorants voxelBlocksOf makes, bytes: larger
// blocks where smaller ones would need more (a density volume's many kinds).
constexpr size_t kBlockTableBytes = size_t(32) << 20;

}  // namespace

VoxelBlocks voxelBlocksOf(const VoxelGrid& grid, const VoxelPhysics& physics, int shift) {
  const size_t count = physics.materials.size();
  constexpr int cells = kSpectrumBins + 1;
  const bool densityVolume = !grid.density.empty();
  for (;; ++shift) {
    VoxelBlocks blocks;
    blocks.shift = shift;
    const int side = 1 << shift;
    blocks.nx = (grid.nx + side - 1) >> shift;
    blocks.ny = (grid.ny + side - 1) >> shift;
    blocks.nz = (grid.nz + side - 1) >> shift;
    blocks.kind.assign(static_cast<size_t>(int64_t(blocks.nx) * blocks.ny * blocks.nz), 0);
    // A kind: the materials a block holds with the highest density of each.
    std::map<std::vector<std::pair<int, float>>, uint32_t> kindOf;
    std::vector<std::vector<std::pair<int, float>>> kinds;
    std::vector<float> densest(count, 0.0f);
    std::vector<int> present;
    for (int bk = 0; bk < blocks.nz; ++bk)
      for (int bj = 0; bj < blocks.ny; ++bj)
        for (int bi = 0; bi < blocks.nx; ++bi) {
          present.clear();
          for (int k = bk << shift; k < std::min((bk + 1) << shift, grid.nz); ++k)
            for (int j = bj << shift; j < std::min((bj + 1) << shift, grid.ny); ++j)
              for (int i = bi << shift; i < std::min((bi + 1) << shift, grid.nx); ++i) {
                const int64_t v = grid.index(i, j, k);
                const int m = grid.material[static_cast<size_t>(v)];
                const float rho = voxelDensity(grid, physics, v, m);
                if (densest[m] == 0.0f) present.push_back(m);
                densest[m] = std::max(densest[m], rho);
              }
          std::sort(present.begin(), present.end());
          std::vector<std::pair<int, float>> key;
          for (int m : present) {
            key.emplace_back(m, densityVolume ? roundedUp(densest[m]) : densest[m]);
            densest[m] = 0.0f;
          }
          auto [it, added] = kindOf.emplace(std::move(key), static_cast<uint32_t>(kinds.size()));
          if (added) kinds.push_back(it->first);
          blocks.kind[static_cast<size_t>(blocks.index(bi, bj, bk))] = it->second;
        }
    if (kinds.size() * cells * sizeof(float) > kBlockTableBytes) continue;
    blocks.kinds = static_cast<int>(kinds.size());
    blocks.material.assign(kinds.size(), -1);
    for (size_t kind = 0; kind < kinds.size(); ++kind)
      if (kinds[kind].size() == 1 && !densityVolume) blocks.material[kind] = static_cast<int16_t>(kinds[kind][0].first);
    blocks.majorant.assign(kinds.size() * cells, 0.0f);
    for (size_t kind = 0; kind < kinds.size(); ++kind)
      for (int cell = 0; cell < cells; ++cell) {
        float most = 0;
        for (const auto& [m, rho] : kinds[kind])
          most = std::max(most, rho * physics.cellAttenuation[size_t(m) * cells + static_cast<size_t>(cell)]);
        blocks.majorant[size_t(cell) * kinds.size() + kind] = most * kMajorantMargin;
      }
    return blocks;
  }
}

VoxelPhysics voxelPhysicsOf(const VoxelGrid& grid, int threads, int blockShift, bool electronTables) {
  VoxelPhysics physics;
  const size_t count = grid.materials.size();
  // Each composition once, dry air (the beam's way to the grid) last.
  std::vector<Material> distinct;
  std::vector<size_t> tablesOf(count);
  for (size_t m = 0; m < count; ++m) {
    size_t same = 0;
    while (same < distinct.size() && !sameComposition(distinct[same], grid.materials[m])) ++same;
    if (same == distinct.size()) distinct.push_back(grid.materials[m]);
    tablesOf[m] = same;
  }
  distinct.push_back(dryAir());
  const std::vector<MaterialTables> computed = computeMaterialTables(distinct, threads);
  physics.materials.resize(count);
  for (size_t m = 0; m < count; ++m) {
    VoxelPhysics::Entry& e = physics.materials[m];
    e.tables = computed[tablesOf[m]];
    e.logs = crossSectionLogs(e.tables.tables);
    e.density = static_cast<float>(grid.materials[m].density);
  }
  // The mean electron energy of incoherent scattering in each composition.
  if (electronTables) {
    std::vector<ElectronEnergyTable> electron(distinct.size() - 1);
    for (size_t d = 0; d + 1 < distinct.size(); ++d) electron[d] = electronEnergyTable(computed[d].tables, threads);
    for (size_t m = 0; m < count; ++m) physics.materials[m].electron = electron[tablesOf[m]];
    physics.electronTables = true;
  }
  // The fluorescence lines that can leave a voxel.
  for (size_t d = 0; d + 1 < distinct.size(); ++d) {
    const FluorescenceLines lines = fluorescenceLinesOf(distinct[d], kVoxelLowestEnergy);
    for (size_t m = 0; m < count; ++m)
      if (tablesOf[m] == d) physics.materials[m].fluorescence = lines;
  }
  // The highest density each material has anywhere in the grid.
  std::vector<float> densest(count, 0.0f);
  if (grid.density.empty()) {
    std::vector<bool> present(count, false);
    for (uint8_t m : grid.material) present[m] = true;
    for (size_t m = 0; m < count; ++m)
      if (present[m]) densest[m] = physics.materials[m].density;
  } else {
    for (size_t v = 0; v < grid.density.size(); ++v)
      densest[grid.material[v]] = std::max(densest[grid.material[v]], grid.density[v]);
  }
  // Between two table rows the coefficients are log-log straight lines, so
  // over an energy cell that lies between rows (every row from 5 keV up sits
  // on the 0.5 keV grid) a coefficient is largest at one of the cell's ends.
  // The small margin covers the rounding of the lookups.
  constexpr int cells = kSpectrumBins + 1;
  physics.cellAttenuation.assign(count * cells, 0.0f);
  for (size_t m = 0; m < count; ++m) {
    const VoxelPhysics::Entry& e = physics.materials[m];
    for (int cell = 0; cell < cells; ++cell) {
      const float lo = std::max(0.5f * cell, kVoxelLowestEnergy), hi = std::max(0.5f * (cell + 1), kVoxelLowestEnergy);
      const float a = interactionData(e.tables.tables, e.logs, lo).total;
      const float b = interactionData(e.tables.tables, e.logs, hi).total;
      physics.cellAttenuation[m * cells + static_cast<size_t>(cell)] = std::max(a, b);
    }
  }
  physics.majorant.assign(cells, 0.0f);
  for (int cell = 0; cell < cells; ++cell) {
    float most = 0;
    for (size_t m = 0; m < count; ++m)
      if (densest[m] > 0) most = std::max(most, densest[m] * physics.cellAttenuation[m * cells + static_cast<size_t>(cell)]);
    physics.majorant[static_cast<size_t>(cell)] = most * kMajorantMargin;
  }
  physics.blocks = voxelBlocksOf(grid, physics, blockShift);
  physics.air = computed.back();
  physics.airLogs = crossSectionLogs(physics.air.tables);
  physics.airDensity = grid.airOutside ? static_cast<float>(dryAir().density) : 0.0f;
  return physics;
}

bool enterGrid(const VoxelGrid& grid, const VoxelPhysics& physics, const EmittedPhoton& e, PhotonState& p) {
  // The emitted photon is in the patient's frame; the grid's frame has its
  // axes along the index axes.
  const double pos[3] = {e.x * grid.sense[0], e.y * grid.sense[1], e.z * grid.sense[2]};
  const double dir[3] = {e.u * grid.sense[0], e.v * grid.sense[1], e.w * grid.sense[2]};
  double in = 0, out = 1e300;
  for (int a = 0; a < 3; ++a) {
    const double lo = grid.lower[a], hi = grid.lower[a] + grid.extent(a);
    if (dir[a] == 0) {
      if (pos[a] < lo || pos[a] >= hi) return false;
      continue;
    }
    double t0 = (lo - pos[a]) / dir[a], t1 = (hi - pos[a]) / dir[a];
    if (t0 > t1) std::swap(t0, t1);
    in = std::max(in, t0);
    out = std::min(out, t1);
  }
  if (!(in < out)) return false;
  // The entry point, nudged inside so that it lies in the grid's first voxel.
  const double t = in + 1e-9 * (out - in);
  p.X = static_cast<float>(pos[0] + t * dir[0] - grid.lower[0]);
  p.Y = static_cast<float>(pos[1] + t * dir[1] - grid.lower[1]);
  p.Z = static_cast<float>(pos[2] + t * dir[2] - grid.lower[2]);
  p.cosTheta = static_cast<float>(dir[1]);
  const double sinTheta = std::sqrt(std::max(0.0, 1.0 - dir[1] * dir[1]));
  p.sinTheta = static_cast<float>(sinTheta);
  if (sinTheta > 0) {
    p.cosPhi = static_cast<float>(dir[0] / sinTheta);
    p.sinPhi = static_cast<float>(dir[2] / sinTheta);
  } else {
    p.cosPhi = 1.0f, p.sinPhi = 0.0f;
  }
  p.energy = e.energy;
  p.weight = e.weight;
  if (physics.airDensity > 0) {
    const float mu = interactionData(physics.air.tables, physics.airLogs, e.energy).total * physics.airDensity;
    p.weight = static_cast<float>(e.weight * std::exp(-double(mu) * in));
  }
  p.scatterClass = 1;
  p.ix = p.iy = p.iz = 0;
  return true;
}
