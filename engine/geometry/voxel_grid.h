#pragma once
// A voxel world as the walks see it: the grid in cm in the frame of the
// rotation (the isocentre at the origin, axes along the grid's index axes),
// each voxel's material as an index into the world's material list, its
// density, and its organ as an index into the organ list (0: none).
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "voxel_description.h"

struct VoxelGrid {
  int nx = 0, ny = 0, nz = 0;
  float size[3] = {0, 0, 0};    // voxel size along x, y, z, cm
  double lower[3] = {0, 0, 0};  // the grid's lower corner in the rotation frame, cm
  // +1 where an index axis points to the patient's left, posterior or
  // superior, -1 where it points the other way: the source's angle is set in
  // the patient's directions.
  int sense[3] = {1, 1, 1};
  std::vector<uint8_t> material;  // per voxel, index into `materials`
  std::vector<float> density;     // per voxel, g/cm^3; empty: each material's own density
  std::vector<uint16_t> organ;    // per voxel, 0 or 1..organs.size()
  std::vector<Material> materials;
  std::vector<VoxelOrgan> organs;  // organ index i + 1 is organs[i]
  std::vector<double> organMass;   // g, by organ index - 1
  bool airOutside = true;

  int64_t voxels() const { return int64_t(nx) * ny * nz; }
  int64_t index(int i, int j, int k) const { return i + int64_t(nx) * (j + int64_t(ny) * k); }
  double extent(int axis) const { return size[axis] * double(axis == 0 ? nx : axis == 1 ? ny : nz); }
};

// The grid of a description: IDs to material indices in ascending ID order,
// the density volume if any (without one the walks take the materials'
// densities), organ indices from the label volume or the scored materials,
// the organs' masses.
VoxelGrid voxelGridOf(const VoxelWorldDescription& world);
