#pragma once
// Test support: a small voxel world and a run's result set in it, written
// with known values, so that planes, read-outs, the DVH and the set check can
// be held to exact answers.
//
// The world: 10 x 8 x 6 voxels of 2 mm (axes as asked, the grid's centre at
// the origin), soft tissue (density 1) for i 1..8, j 1..6, air elsewhere;
// organ labels (8 bits): 1 "Liver" in the tissue with i < 5, 2 "Lung" in the
// tissue with i >= 5. The dose cells are 2 x 2 x 2 voxels (5 x 4 x 3 cells;
// `cellsX` fewer along x leaves the world's last voxels outside the dose
// volume). Cell (a, b, c), counted along the world's index axes: total
// 10 (c + 1) + 0.1 a + 0.01 b, primary 0.6 of it, scattered 0.4; sigma 1/100
// of each; cell (4, 3, 2) holds NaN (no value).
#include <filesystem>
#include <string>

struct VoxelFixtureOptions {
  std::string axes = "LPS";
  int cellsX = 5;  // dose cells along x (5 covers the world)
  bool world = true, sd = true, organs = true, record = true;
};

struct VoxelFixture {
  std::filesystem::path directory;
  std::filesystem::path dose;  // NAME.nrrd
  std::filesystem::path sd, organs, record, world;
};

// The total dose of cell (a, b, c) as the fixture writes it (NaN for the empty cell).
float voxelFixtureTotal(int a, int b, int c);

// Writes the set NAME.nrrd, NAME-sd.nrrd, NAME-organs.csv, NAME.run.json and
// the world (world.json, world-ids.raw, world-organs.raw) into `directory`.
VoxelFixture writeVoxelFixture(const std::filesystem::path& directory, const std::string& name,
                               const VoxelFixtureOptions& options = {});
