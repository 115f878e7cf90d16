#pragma once
// Voxel worlds: a JSON description (`"voxel_world": 1`) of a grid of voxels,
// each holding an 8-bit material ID, with the materials by elemental
// composition and density, optionally a density volume (one value per voxel,
// for worlds made from CT numbers) and an organ label volume (8 or 16 bits)
// with the organs' names. The format is documented in engine/README.md
// ("Voxel worlds").
//
// Coordinates: voxel (i, j, k) is column i (x, fastest in the files), row j
// (y), slice k (z, slowest); the rotation axis runs along z. Positions in the
// patient are in mm, in the frame whose axes point to the patient's left,
// posterior and superior (L, P, S).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "materials.h"

inline constexpr int kVoxelWorldVersion = 1;

struct VoxelMaterial {
  int id = 0;            // the value in the material volume, 0..255
  std::string name;      // as written; unique in the world
  Material material;     // elements by mass fraction (summing to 1) and density, g/cm^3
  bool scored = false;   // an organ of its own (label = id) when the world has no organ volume
};

struct VoxelOrgan {
  int label = 0;     // the value in the organ volume (or the material ID), 1..65535
  std::string name;  // unique in the world
};

struct VoxelWorldDescription {
  std::string file;  // as named when read, for messages
  std::string name;
  int nx = 0, ny = 0, nz = 0;
  std::array<double, 3> voxelMm{};  // voxel size along x, y, z
  // The patient direction each index axis points to as its index grows, one of
  // "L"/"R", "P"/"A", "S"/"I" for x, y, z in that order (Case 5: "LPS").
  std::array<char, 3> axes{'L', 'P', 'S'};
  std::array<double, 3> originMm{};     // patient position of the centre of voxel (0, 0, 0)
  std::array<double, 3> isocentreMm{};  // patient position of the rotation centre (default: the grid's centre)
  bool airOutside = true;               // dry air beyond the grid ("outside": "air"), or vacuum
  std::vector<uint8_t> ids;             // nx * ny * nz material IDs, x fastest, then y, then z
  std::vector<float> density;           // empty, or nx * ny * nz densities in g/cm^3 (in place of the materials')
  std::vector<uint16_t> labels;         // empty, or nx * ny * nz organ labels (0: no organ)
  std::vector<VoxelMaterial> materials; // ascending by id; every ID in `ids` has one
  std::vector<VoxelOrgan> organs;       // ascending by label: the scored materials, or the label volume's names
  std::vector<std::string> volumeFiles; // the volume files read, as named in the description (for the record)
};

// Reads a description and the volumes it names (relative to the description's
// folder; ".gz" files are gunzipped). Throws InputError naming the file, the
// member and the reason: not JSON, a missing or wrong member, an unknown
// version, a volume of the wrong size, a missing file, an ID in the volume
// without a material, an element symbol that is not one, mass fractions not
// summing to 1 (within 1E-3; they are then scaled to 1 exactly), a density
// that is not positive.
VoxelWorldDescription readVoxelWorld(const std::string& path);

// Whether a JSON description file is a voxel world (it has the member
// "voxel_world"), without reading its volumes. False for anything else,
// including a file that cannot be read.
bool isVoxelWorldFile(const std::string& path);

// The bytes of a volume file, as the description names it and as stored
// (still packed for a ".gz" name); throws InputError when it cannot be read.
using VolumeLoader = std::function<std::string(const std::string& name)>;

// The most voxels a world may hold (2^31).
inline constexpr uint64_t kMaxVoxels = uint64_t{1} << 31;

// Reads a description held in `text` (`file` names it in messages) with its
// volumes from `load`: readVoxelWorld without the files, refusing as it does.
VoxelWorldDescription parseVoxelWorld(const std::string& file, std::string_view text, const VolumeLoader& load);

// The patient position, in mm, of the centre of voxel (i, j, k).
std::array<double, 3> voxelCentreMm(const VoxelWorldDescription& world, int i, int j, int k);
