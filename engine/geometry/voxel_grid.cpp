#include "voxel_grid.h"


VoxelGrid voxelGridOf(const VoxelWorldDescription& world) {
  VoxelGrid g;
  g.nx = world.nx, g.ny = world.ny, g.nz = world.nz;
  const char positive[3] = {'L', 'P', 'S'};
  for (int a = 0; a < 3; ++a) {
    g.size[a] = static_cast<float>(world.voxelMm[static_cast<size_t>(a)] / 10.0);
    g.sense[a] = world.axes[static_cast<size_t>(a)] == positive[a] ? 1 : -1;
    // The patient position of the grid's lower face along this axis, less the
    // isocentre's, measured along the index axis.
    const double lowerMm = world.originMm[static_cast<size_t>(a)] * g.sense[a] - 0.5 * world.voxelMm[static_cast<size_t>(a)];
    g.lower[a] = (lowerMm - world.isocentreMm[static_cast<size_t>(a)] * g.sense[a]) / 10.0;
  }
  g.airOutside = world.airOutside;

  int lookup[256];
  for (int& l : lookup) l = -1;
  for (const VoxelMaterial& m : world.materials) {
    lookup[m.id] = static_cast<int>(g.materials.size());
    g.materials.push_back(m.material);
  }
  const int64_t count = g.voxels();
  g.material.resize(static_cast<size_t>(count));
  for (int64_t v = 0; v < count; ++v)
    g.material[static_cast<size_t>(v)] = static_cast<uint8_t>(lookup[world.ids[static_cast<size_t>(v)]]);
  // Without a density volume every voxel has its material's density, and the
  // walks read it from the material: no second volume to keep and to miss
  // the cache on.
  g.density = world.density;

  g.organs = world.organs;
  std::vector<uint16_t> organIndex(65536, 0);
  for (size_t i = 0; i < g.organs.size(); ++i)
    organIndex[static_cast<size_t>(g.organs[i].label)] = static_cast<uint16_t>(i + 1);
  g.organ.assign(static_cast<size_t>(count), 0);
  g.organMass.assign(g.organs.size(), 0.0);
  const double voxelVolume = double(g.size[0]) * g.size[1] * g.size[2];
  for (int64_t v = 0; v < count; ++v) {
    const int label = world.labels.empty() ? world.ids[static_cast<size_t>(v)] : world.labels[static_cast<size_t>(v)];
    const uint16_t organ = organIndex[static_cast<size_t>(label)];
    if (organ == 0) continue;
    g.organ[static_cast<size_t>(v)] = organ;
    const float rho = g.density.empty() ? static_cast<float>(g.materials[g.material[static_cast<size_t>(v)]].density)
                                        : g.density[static_cast<size_t>(v)];
    g.organMass[organ - 1] += rho * voxelVolume;
  }
  return g;
}
