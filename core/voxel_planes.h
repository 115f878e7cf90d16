#pragma once
// The three orthogonal planes of a voxel scene through a crossing voxel, as
// the viewer and the report draw them, and the read-out at a voxel. Pure (no
// Qt): pictures are made from these samples in maps/voxel_pictures.
//
// The planes are shown as radiologists look at them, whatever way the
// world's index axes run (a world of axes "RAI" is shown as one of "LPS"):
//
// | Plane | Fixed | Right of the picture | Down the picture |
// |---|---|---|---|
// | axial (体軸断面) | z | the patient's left (+x) | posterior (+y) |
// | coronal (冠状断面) | y | the patient's left (+x) | inferior (−z) |
// | sagittal (矢状断面) | x | posterior (+y) | inferior (−z) |
//
// (The axial plane is seen from the feet, the coronal one from the front;
// the patient's right is on the picture's left.)
#include <array>
#include <string>
#include <vector>

#include "voxel_scene.h"

enum class PlaneKind { Axial, Coronal, Sagittal };

struct PlaneAxes {
  int horizontal;       // the patient axis (0 x, 1 y, 2 z) along the picture's columns
  int vertical;         // ... along its rows
  int fixed;            // the axis the plane is fixed on
  bool downIsPositive;  // rows run toward +vertical (axial) or toward −vertical (coronal, sagittal)
};
PlaneAxes planeAxes(PlaneKind kind);

// One picture pixel: a voxel of the scene's grid.
struct PlaneSample {
  float density = kNoDose;  // g/cm^3, kNoDose without a world
  float dose = kNoDose;     // per cent of the in-air kerma, kNoDose where there is no data
  int organ = 0;            // organ label, 0 none
};

struct PlaneImage {
  PlaneKind kind = PlaneKind::Axial;
  int width = 0, height = 0;         // voxels of the grid across and down
  double pixelMm[2] = {1, 1};        // the voxel's size across and down, mm
  int fixedIndex = 0;                // the grid index of the plane on the fixed axis
  double positionMm = 0;             // the plane's LPS coordinate on the fixed axis
  std::vector<PlaneSample> samples;  // row by row, from the top left
  const PlaneSample& at(int column, int row) const { return samples[size_t(row) * size_t(width) + size_t(column)]; }
};

// The grid voxel at a picture pixel of a plane through `crossing`.
std::array<int, 3> voxelAtPixel(const SceneGrid& grid, PlaneKind kind, const std::array<int, 3>& crossing, int column,
                                int row);
// The picture pixel (column, row) of a voxel in a plane of that kind.
std::array<int, 2> pixelOfVoxel(const SceneGrid& grid, PlaneKind kind, const std::array<int, 3>& voxel);

// The plane of `kind` through `crossing`, component `component` of the dose.
PlaneImage extractPlane(const VoxelScene& scene, PlaneKind kind, int component, const std::array<int, 3>& crossing);

// What the pointer reads at a voxel.
struct VoxelReadout {
  std::array<int, 3> voxel{};
  std::array<double, 3> positionMm{};  // LPS, of the voxel's centre
  bool inGrid = false;                 // within the grid drawn
  float dose = kNoDose;                // kNoDose: no data
  float sd = kNoDose;                  // kNoDose: unknown
  int organ = 0;
  std::string organName;  // "" for none
  std::string material;   // "" without a world
};
VoxelReadout readoutAt(const VoxelScene& scene, int component, const std::array<int, 3>& voxel);

// The grid voxel nearest the centre of the dose volume's extent (the crossing
// a window starts with).
std::array<int, 3> centralVoxel(const VoxelScene& scene);
