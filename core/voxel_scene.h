#pragma once
// A voxel world's run as the viewer and the report show it: the dose volume
// (NAME.nrrd) with what belongs to it (its 1 sigma, the organ table, the run
// record; voxel_set_check.h), the world the record names (its description and
// volumes, used only with the SHA-256 the record lists for each), and for
// every voxel of the grid that is drawn the dose cell that holds it.
//
// The grid drawn is the world's voxel grid when the world is read, otherwise
// the dose volume's own grid (then without anatomy and organs). A world voxel
// takes the dose of the cell that holds its centre: the engine's cells are
// whole world voxels (--dose-voxel), so each world voxel lies in exactly one
// cell. A voxel outside the dose volume's extent, or whose cell holds a value
// that is not a finite number, has no dose ("no data"), never 0.
//
// Pure: no Qt. Loading reports problems as values, never throws.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "nrrd_volume.h"
#include "organ_table.h"
#include "voxel_description.h"
#include "voxel_grid.h"
#include "voxel_set_check.h"

// A grid of voxels placed in the patient: index axis a along the patient's
// axis a (x: L, y: P, z: S), growing toward it (sense +1) or away (-1).
struct SceneGrid {
  std::array<int, 3> n{0, 0, 0};
  std::array<double, 3> voxelMm{1, 1, 1};
  std::array<double, 3> originMm{0, 0, 0};  // LPS position of the centre of voxel (0, 0, 0)
  std::array<int, 3> sense{1, 1, 1};

  // LPS coordinate (mm) along `axis` of the centre of voxel `index`.
  double centreMm(int axis, int index) const {
    return originMm[size_t(axis)] + sense[size_t(axis)] * index * voxelMm[size_t(axis)];
  }
  // The voxel index along `axis` that holds LPS coordinate `mm`; may be outside 0..n-1.
  int indexAt(int axis, double mm) const {
    return int(std::floor((mm - originMm[size_t(axis)]) / (sense[size_t(axis)] * voxelMm[size_t(axis)]) + 0.5));
  }
  bool inside(const std::array<int, 3>& v) const {
    for (size_t a = 0; a < 3; ++a)
      if (v[a] < 0 || v[a] >= n[a]) return false;
    return true;
  }
  int64_t index(const std::array<int, 3>& v) const { return v[0] + int64_t(n[0]) * (v[1] + int64_t(n[1]) * v[2]); }
  int64_t voxels() const { return int64_t(n[0]) * n[1] * n[2]; }
};

inline constexpr float kNoDose = std::numeric_limits<float>::quiet_NaN();

struct VoxelScene {
  std::filesystem::path dosePath;
  std::string doseName;                 // NAME.nrrd
  std::string recordName;               // NAME.run.json
  NrrdVolume dose;                      // its values in per cent of the in-air kerma
  SceneGrid doseGrid;                   // the dose volume's cells in the patient
  std::optional<NrrdVolume> sd;         // when NAME-sd.nrrd belongs and has the dose volume's grid
  std::vector<OrganRow> organRows;      // NAME-organs.csv when it belongs
  std::optional<RecordContent> record;  // when it belongs
  VoxelRunFacts facts;                  // from the record that belongs
  std::vector<LeftOut> leftOut;         // what is not used, and why
  std::string notice;                   // leftOutNotice(leftOut): one English line, "" when all is used

  // The world, when read and proven to be the run's: its description (name,
  // grid, materials, organs; its volumes freed) and the engine's grid of it
  // (material, density and organ of every voxel, voxelGridOf).
  std::optional<VoxelWorldDescription> world;
  std::optional<VoxelGrid> worldGrid;
  std::filesystem::path worldPath;  // as found
  std::string worldRecorded;        // the record's options.phantom ("" without a record)

  SceneGrid grid;  // the grid drawn: the world's, or the dose volume's without a world
  // Per index along each axis of `grid`: the dose cell along that axis, or -1 outside the dose volume.
  std::array<std::vector<int32_t>, 3> cellOf;

  bool hasWorld() const { return world.has_value(); }
  // Component index of "total", "primary", "scattered" (0, 1, 2 when the volume has no labels), -1 when absent.
  int component(const std::string& name) const;
  // The dose cell of a grid voxel, nothing outside the dose volume.
  std::optional<std::array<int, 3>> cellAt(const std::array<int, 3>& voxel) const;
  // Dose (per cent of the in-air kerma) of component c at a grid voxel; kNoDose where there is no data.
  float doseAt(int c, const std::array<int, 3>& voxel) const;
  // Its 1 sigma; kNoDose where unknown.
  float sdAt(int c, const std::array<int, 3>& voxel) const;
  // Density (g/cm^3) of a grid voxel; kNoDose without a world.
  float densityAt(const std::array<int, 3>& voxel) const;
  // Organ label of a grid voxel as the world and the organ table name it (0: none or no world).
  int organAt(const std::array<int, 3>& voxel) const;
  // The organ index of a grid voxel in worldGrid->organs, plus 1 (0: none or no world).
  int organIndexAt(const std::array<int, 3>& voxel) const;
  // Names: "" when unknown.
  std::string organName(int label) const;
  std::string materialAt(const std::array<int, 3>& voxel) const;
};

// Reads NAME.nrrd at `dosePath` and what belongs to it; the world is looked
// for as the record names it (relative to the dose volume's directory unless
// absolute), then by file name in `dataDirectory` and its "worlds" folder.
// Returns "" when the dose volume is read (whatever else is left out, said in
// scene.leftOut), otherwise one phrase naming the file and the problem.
std::string loadVoxelScene(const std::filesystem::path& dosePath, const std::filesystem::path& dataDirectory,
                           VoxelScene& scene);
