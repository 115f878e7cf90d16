/*
 * Builds a small voxel world and a matching run result set on disk, with values that can be worked
 * out by hand. volume() lays out a dose or sigma NrrdVolume of 2 x 2 x 2-voxel cells, placed by
 * the requested axis letters. writeVoxelFixture writes the world's raw volumes and description,
 * the two volumes, the organ table and a run record. The record's SHA-256 digests are taken from
 * the very bytes produced, so a loader can prove which files belong together.
 */
#include "voxel_result_fixture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "file_digest.h"
#include "nrrd_volume.h"
#include "organ_table.h"

namespace fs = std::filesystem;

namespace {

// World size in voxels along x, y and z, and voxels per dose cell along each axis; kNy / kPer and
// kNz / kPer give the 4 x 3 cells across y and z.
constexpr int kNx = 10, kNy = 8, kNz = 6, kPer = 2;
constexpr double kVoxelMm = 2.0;

// Binary and truncating, so each file holds exactly the bytes the record's digests cover, and a
// rewrite replaces an older file.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// +1 when the letter names the LPS direction of its axis; any other letter, such as 'R', 'A' or
// 'I', gives -1.
int sign(char letter) { return letter == 'L' || letter == 'P' || letter == 'S' ? 1 : -1; }

// The cells' values, counted along the world's index axes, do not depend on the axis letters; only
// the directions and the origin flip, so a flipped world shows the same cell values in mirrored
// places.
NrrdVolume volume(const std::string& axes, int cellsX, bool deviations) {
  NrrdVolume v;
  v.nx = cellsX, v.ny = kNy / kPer, v.nz = kNz / kPer;
  v.components = 3;
  v.componentLabels = {"total", "primary", "scattered"};
  v.unit = deviations ? "per cent of the in-air kerma at the isocentre, 1 sigma"
                      : "per cent of the in-air kerma at the isocentre";
  const int n[3] = {kNx, kNy, kNz};
  for (int a = 0; a < 3; ++a) {
    const double s = sign(axes[size_t(a)]);
    // A cell spans kPer voxels: 4 mm.
    v.spacingMm[a] = kPer * kVoxelMm;
    for (int b = 0; b < 3; ++b) v.directions[size_t(a)][size_t(b)] = a == b ? s : 0.0;
    // The world's voxel 0 (the grid's centre at the origin), then half a cell on.
    const double worldOrigin = -s * 0.5 * (n[a] - 1) * kVoxelMm;
    // Example for x with "LPS": world voxel 0 centres at -9 mm, so cell 0, over voxels 0 and 1,
    // centres at -8; with "R" the signs flip to +9 and +8.
    v.originMm[a] = worldOrigin + s * 0.5 * (kPer - 1) * kVoxelMm;
  }
  v.values.resize(v.valueCount());
  for (int c = 0; c < v.nz; ++c)
    for (int b = 0; b < v.ny; ++b)
      for (int a = 0; a < v.nx; ++a) {
        // The NaN of cell (4, 3, 2) carries through 0.6, 0.4 and the division by 100, so that cell
        // has no value in any component of either volume; with cellsX = 4 that cell is not in the
        // volume at all.
        const float total = voxelFixtureTotal(a, b, c);
        const float parts[3] = {total, 0.6f * total, 0.4f * total};
        for (int p = 0; p < 3; ++p) v.values[v.valueIndex(p, a, b, c)] = deviations ? parts[p] / 100.0f : parts[p];
      }
  v.keyValues.push_back({"histories", "1000"});
  return v;
}

}  // namespace

// Example: cell (1, 1, 0) gives 10 + 0.1 + 0.01 = 10.11; slices c = 0, 1, 2 give 10.x, 20.x, 30.x.
float voxelFixtureTotal(int a, int b, int c) {
  if (a == 4 && b == 3 && c == 2) return std::numeric_limits<float>::quiet_NaN();
  return float(10.0 * (c + 1) + 0.1 * a + 0.01 * b);
}

VoxelFixture writeVoxelFixture(const fs::path& directory, const std::string& name, const VoxelFixtureOptions& o) {
  fs::create_directories(directory);
  VoxelFixture f;
  f.directory = directory;
  f.dose = directory / (name + ".nrrd");
  f.sd = directory / (name + "-sd.nrrd");
  f.organs = directory / (name + "-organs.csv");
  f.record = directory / (name + ".run.json");
  f.world = directory / "world.json";

  // One byte per voxel, x fastest, then y, then z; tissue spans every z slice.
  std::string ids, labels;
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) {
        const bool tissue = i >= 1 && i <= 8 && j >= 1 && j <= 6;
        ids += char(tissue ? 1 : 0);
        labels += char(tissue ? (i < 5 ? 1 : 2) : 0);
      }
  std::ostringstream world;
  world << R"({"voxel_world": 1, "name": "fixture body",
  "grid": {"size": [10, 8, 6], "voxel_mm": [2, 2, 2], "axes": ")"
        << o.axes << R"("},
  "ids": {"file": "world-ids.raw"},
  "organs": {"file": "world-organs.raw", "bits": 8, "names": {"1": "Liver", "2": "Lung"}},
  "materials": [
    {"id": 0, "name": "Air", "density": 0.001205, "composition": {"C": 0.000124, "N": 0.755268, "O": 0.231781, "Ar": 0.012827}},
    {"id": 1, "name": "Soft tissue", "density": 1.0,
     "composition": {"H": 0.105, "C": 0.256, "N": 0.027, "O": 0.602, "Na": 0.001, "P": 0.002, "S": 0.003, "Cl": 0.002, "K": 0.002}}]}
)";
  // Without the world files the record still lists the world's digests, so a loader sees a
  // recorded world that cannot be found.
  if (o.world) {
    writeFile(f.world, world.str());
    writeFile(directory / "world-ids.raw", ids);
    writeFile(directory / "world-organs.raw", labels);
  }

  // Both volumes are built even when the sigma file is not written, because the record lists the
  // digest of each.
  const std::string dose = nrrdBytes(volume(o.axes, o.cellsX, false));
  const std::string sd = nrrdBytes(volume(o.axes, o.cellsX, true));
  const std::string organs =
      organTableCsv({{1, "Liver", 144.0, 0.5, 0.01, 20.5, 0.25}, {2, "Lung", 144.0, 0.4, 0.02, 19.5, 0.5}});
  writeFile(f.dose, dose);
  if (o.sd) writeFile(f.sd, sd);
  if (o.organs) writeFile(f.organs, organs);
  // The digests come from the same strings that were written; a record made with another cellsX
  // lists another dose volume's digest.
  if (o.record) {
    std::ostringstream record;
    record
        << R"({"record_version": 2, "engine": {"name": "Morvek", "version": "test"}, "mode": "parallel", "world": "voxel",
  "options": {"seed": 7, "estimator": "analog", "phantom": "world.json", "dose_voxel_mm": 4},
  "source": {"path": "continuous", "description": "a continuous rotation", "field": "arc", "spectrum": "one line"},
  "voxel_world": {"name": "fixture body", "size": [10, 8, 6], "dose_cells": [)"
        << o.cellsX << R"(, 4, 3]},
  "threads": 2, "histories_run": 1000, "air_kerma_kev_per_g_per_history": 1e-9,
  "inputs": [{"file": "world.json", "sha256": ")"
        << sha256OfBytes(world.str()) << R"("}, {"file": "world-ids.raw", "sha256": ")" << sha256OfBytes(ids)
        << R"("}, {"file": "world-organs.raw", "sha256": ")" << sha256OfBytes(labels) << R"("}],
  "files": [{"role": "dose", "file": ")"
        << name << R"(.nrrd", "sha256": ")" << sha256OfBytes(dose) << R"("}, {"role": "dose_uncertainty", "file": ")"
        << name << R"(-sd.nrrd", "sha256": ")" << sha256OfBytes(sd) << R"("}, {"role": "organs", "file": ")" << name
        << R"(-organs.csv", "sha256": ")" << sha256OfBytes(organs) << R"("}]}
)";
    writeFile(f.record, record.str());
  }
  return f;
}
