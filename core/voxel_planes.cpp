/*
 * Maps between pixels of axial, coronal and sagittal pictures and voxel indices of a scene grid,
 * and samples the scene along a plane or at one voxel. planeAxes picks the picture's horizontal,
 * vertical and fixed grid axes. indexAlong flips an index when the grid axis runs against the
 * picture's direction, which lets voxelAtPixel and pixelOfVoxel undo each other. extractPlane and
 * readoutAt read density, dose, sigma and organ through the scene's accessors, and centralVoxel
 * gives a starting crossing point.
 */
#include "voxel_planes.h"

#include <algorithm>

PlaneAxes planeAxes(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::Axial:
      return {0, 1, 2, true};
    case PlaneKind::Coronal:
      return {0, 2, 1, false};
    case PlaneKind::Sagittal:
      return {1, 2, 0, false};
  }
  // Reached only for a value outside the three enumerators, which then draws as axial.
  return {0, 1, 2, true};
}

namespace {

// The grid index along `axis` of picture position p (0..n-1) that runs
// toward +axis when `positive`.
int indexAlong(const SceneGrid& grid, int axis, int p, bool positive) {
  const int n = grid.n[size_t(axis)];
  // For n = 10 with the senses differing, p = 3 gives 6, and 6 gives back 3, so applying it twice
  // returns p.
  return (grid.sense[size_t(axis)] > 0) == positive ? p : n - 1 - p;
}

}  // namespace

std::array<int, 3> voxelAtPixel(const SceneGrid& grid, PlaneKind kind, const std::array<int, 3>& crossing, int column,
                                int row) {
  const PlaneAxes axes = planeAxes(kind);
  // The fixed axis keeps the crossing's index; only the two picture axes are replaced.
  std::array<int, 3> voxel = crossing;
  voxel[size_t(axes.horizontal)] = indexAlong(grid, axes.horizontal, column, true);
  voxel[size_t(axes.vertical)] = indexAlong(grid, axes.vertical, row, axes.downIsPositive);
  return voxel;
}

std::array<int, 2> pixelOfVoxel(const SceneGrid& grid, PlaneKind kind, const std::array<int, 3>& voxel) {
  const PlaneAxes axes = planeAxes(kind);
  // indexAlong is its own inverse.
  return {indexAlong(grid, axes.horizontal, voxel[size_t(axes.horizontal)], true),
          indexAlong(grid, axes.vertical, voxel[size_t(axes.vertical)], axes.downIsPositive)};
}

PlaneImage extractPlane(const VoxelScene& scene, PlaneKind kind, int component, const std::array<int, 3>& crossing) {
  const SceneGrid& grid = scene.grid;
  const PlaneAxes axes = planeAxes(kind);
  PlaneImage image;
  image.kind = kind;
  image.width = grid.n[size_t(axes.horizontal)];
  image.height = grid.n[size_t(axes.vertical)];
  image.pixelMm[0] = grid.voxelMm[size_t(axes.horizontal)];
  image.pixelMm[1] = grid.voxelMm[size_t(axes.vertical)];
  image.fixedIndex = crossing[size_t(axes.fixed)];
  image.positionMm = grid.centreMm(axes.fixed, image.fixedIndex);
  // Samples are stored row by row, at row × width + column.
  image.samples.resize(size_t(image.width) * size_t(image.height));
  for (int row = 0; row < image.height; ++row)
    for (int column = 0; column < image.width; ++column) {
      const std::array<int, 3> voxel = voxelAtPixel(grid, kind, crossing, column, row);
      PlaneSample& s = image.samples[size_t(row) * size_t(image.width) + size_t(column)];
      s.density = scene.densityAt(voxel);
      s.dose = scene.doseAt(component, voxel);
      s.organ = scene.organAt(voxel);
    }
  return image;
}

VoxelReadout readoutAt(const VoxelScene& scene, int component, const std::array<int, 3>& voxel) {
  VoxelReadout r;
  r.voxel = voxel;
  for (size_t a = 0; a < 3; ++a) r.positionMm[a] = scene.grid.centreMm(int(a), voxel[a]);
  r.inGrid = scene.grid.inside(voxel);
  // A voxel outside the grid still gets its position, but no scene values are read for it.
  if (!r.inGrid) return r;
  r.dose = scene.doseAt(component, voxel);
  r.sd = scene.sdAt(component, voxel);
  r.organ = scene.organAt(voxel);
  // Organ 0 gets no name lookup and an empty name.
  r.organName = r.organ ? scene.organName(r.organ) : std::string();
  r.material = scene.materialAt(voxel);
  return r;
}

std::array<int, 3> centralVoxel(const VoxelScene& scene) {
  std::array<int, 3> voxel{};
  for (size_t a = 0; a < 3; ++a) {
    const SceneGrid& d = scene.doseGrid;
    // The middle of the dose grid, halfway between its first and last voxel centres, is mapped
    // onto the scene grid and clamped, so a dose grid reaching past the scene grid still gives a
    // valid voxel.
    const double middle = d.centreMm(int(a), 0) + 0.5 * (d.centreMm(int(a), d.n[a] - 1) - d.centreMm(int(a), 0));
    voxel[a] = std::clamp(scene.grid.indexAt(int(a), middle), 0, scene.grid.n[a] - 1);
  }
  return voxel;
}
