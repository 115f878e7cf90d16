/*
 * Loads a dose volume, its companions and the world named in its run record into a VoxelScene,
 * then answers per-voxel queries on it. loadVoxelScene reads and places the dose volume and lets
 * checkVoxelSet decide which companions belong. It parses the sigma and organ table from the bytes
 * that check read, and calls findWorld only when a record belongs. findWorld accepts a description
 * and each of its volumes only when its SHA-256 matches the record. The drawn grid is then chosen
 * and cellOf filled, one lookup per axis, which every dose and sigma query goes through.
 */
#include "voxel_scene.h"

#include <stdexcept>

#include "dose_file_check.h"
#include "file_digest.h"
#include "input_error.h"
#include "result_layout.h"

namespace fs = std::filesystem;

namespace {

// A dose volume of a world of 2^31 voxels at one voxel per cell: 3 floats each.
constexpr std::uintmax_t kLargestVolume = std::uintmax_t{12} << 31;
// Far beyond any description (a few kB); a larger file is not one.
constexpr std::uintmax_t kLargestDescription = 16u << 20;

// The signs that turn a space's coordinates into LPS ones; nothing for a
// space that is not a patient's.
std::optional<std::array<double, 3>> toLps(const std::string& space) {
  // Multiplying a space's coordinate by its axis's sign gives the LPS one; e.g. RAS (x, y, z) is
  // LPS (-x, -y, z).
  if (space == "left-posterior-superior") return std::array<double, 3>{1, 1, 1};
  if (space == "right-anterior-superior") return std::array<double, 3>{-1, -1, 1};
  if (space == "left-anterior-superior") return std::array<double, 3>{1, -1, 1};
  return std::nullopt;
}

// The dose volume's cells in the patient, or why they cannot be placed.
std::string placeDose(const NrrdVolume& v, SceneGrid& grid) {
  // A volume in another space is refused before grid is touched.
  const auto signs = toLps(v.space);
  if (!signs) return "its coordinates are not a patient's (LPS, RAS or LAS), so it cannot be placed in the patient";
  grid.n = {v.nx, v.ny, v.nz};
  for (size_t a = 0; a < 3; ++a) {
    for (size_t b = 0; b < 3; ++b) {
      // d is index axis a's direction in LPS. Diagonal entries must have magnitude 1 and
      // off-diagonal ones must be 0, each within 1e-9, so a rotated axis or one scaled by the
      // spacing is refused. Example: a RAS volume whose axis 0 runs along -x gets d = +1, sense +1
      // (toward the patient's left).
      const double d = v.directions[a][b] * (*signs)[b];
      if (a == b ? std::abs(std::abs(d) - 1.0) > 1e-9 : std::abs(d) > 1e-9)
        return "its axes do not run along the patient's axes (x left-right, y front-back, z along the body)";
      if (a == b) grid.sense[a] = d > 0 ? 1 : -1;
    }
    grid.voxelMm[a] = v.spacingMm[a];
    // The origin is converted with the same per-axis signs as the directions.
    grid.originMm[a] = v.originMm[a] * (*signs)[a];
  }
  return {};
}

// Exact comparison, origins and spacings included: the sigma must carry the dose volume's very
// grid and component count.
bool sameGrid(const NrrdVolume& a, const NrrdVolume& b) {
  return a.nx == b.nx && a.ny == b.ny && a.nz == b.nz && a.components == b.components && a.space == b.space &&
         a.directions == b.directions && std::equal(a.spacingMm, a.spacingMm + 3, b.spacingMm) &&
         std::equal(a.originMm, a.originMm + 3, b.originMm);
}

SceneGrid gridOfWorld(const VoxelWorldDescription& w) {
  SceneGrid g;
  g.n = {w.nx, w.ny, w.nz};
  const char positive[3] = {'L', 'P', 'S'};
  for (size_t a = 0; a < 3; ++a) {
    g.voxelMm[a] = w.voxelMm[a];
    g.originMm[a] = w.originMm[a];
    // Any letter other than L, P or S on its axis counts as -1.
    g.sense[a] = w.axes[a] == positive[a] ? 1 : -1;
  }
  return g;
}

// Whether every cell of `dose` is a whole number of voxels of `world`, its
// faces on the voxels' faces.
bool wholeVoxels(const SceneGrid& dose, const SceneGrid& world) {
  for (size_t a = 0; a < 3; ++a) {
    // A cell must be a whole number of world voxels wide, at least 1, within 1e-6; fixture: 4 mm /
    // 2 mm = 2.
    const double per = dose.voxelMm[a] / world.voxelMm[a];
    if (per < 0.999999 || std::abs(per - std::round(per)) > 1e-6) return false;
    // Offset, in world voxels, between the corresponding faces of dose cell 0 and world voxel 0;
    // it must be whole. Fixture: (-8 - 2) - (-9 - 1) = 0.
    const double shift =
        ((dose.originMm[a] - 0.5 * dose.voxelMm[a]) - (world.originMm[a] - 0.5 * world.voxelMm[a])) / world.voxelMm[a];
    if (std::abs(shift - std::round(shift)) > 1e-6) return false;
  }
  return true;
}

// A volume whose bytes are not the ones the run read.
struct VolumeChanged : std::runtime_error {
  // A separate type lets findWorld tell a volume whose digest differs from a volume or description
  // that fails to read or parse.
  explicit VolumeChanged(const std::string& name) : std::runtime_error(name) {}
};

void findWorld(const fs::path& doseDirectory, const fs::path& dataDirectory, VoxelScene& scene) {
  const RecordContent& record = *scene.record;
  const std::string& recorded = record.phantom;
  scene.worldRecorded = recorded;
  // With no phantom in the record, or no digest listed for it, the world cannot be proven, so it
  // is not looked for.
  const std::string digest = recorded.empty() ? std::string() : record.inputDigestOf(recorded);
  if (digest.empty()) {
    scene.leftOut.push_back({recorded, LeftOutReason::WorldNotRecorded, {}});
    return;
  }
  const fs::path named(recorded);
  std::vector<fs::path> candidates = {
      named.is_absolute() ? named : (doseDirectory.empty() ? fs::path(".") : doseDirectory) / named};
  // The data directory is tried by file name only, first itself and then its "worlds" folder,
  // after the recorded location.
  if (!dataDirectory.empty() && !named.filename().empty()) {
    candidates.push_back(dataDirectory / named.filename());
    candidates.push_back(dataDirectory / "worlds" / named.filename());
  }
  bool found = false;
  std::string text;
  for (const fs::path& candidate : candidates) {
    std::string bytes;
    // An unreadable candidate is skipped. A readable one sets found even when its digest differs.
    // The first candidate whose digest matches is kept.
    if (!readWholeFile(candidate, kLargestDescription, "a voxel world description", bytes).empty()) continue;
    found = true;
    if (sha256OfBytes(bytes) == digest) {
      scene.worldPath = candidate;
      text = std::move(bytes);
      break;
    }
  }
  if (scene.worldPath.empty()) {
    // Readable but never matching means the world changed; nothing readable means it is missing,
    // and every place tried is listed.
    if (found) {
      scene.leftOut.push_back({recorded, LeftOutReason::WorldChanged, {}});
    } else {
      std::string where;
      for (const fs::path& candidate : candidates) where += (where.empty() ? "" : ", ") + candidate.string();
      scene.leftOut.push_back({recorded, LeftOutReason::WorldMissing, where});
    }
    return;
  }
  // Volumes are read from beside the description as found, but their digests are looked up under
  // the path the record names. A world found in the data directory therefore still matches the
  // record's entries.
  const fs::path folder = scene.worldPath.parent_path();
  const fs::path recordedFolder = named.parent_path();
  try {
    // Each volume's bytes are checked against the digest the record lists
    // for it before they are read as the world's.
    VoxelWorldDescription world = parseVoxelWorld(scene.worldPath.string(), text, [&](const std::string& name) {
      const fs::path volume(name);
      std::string bytes;
      const std::string problem =
          readWholeFile(volume.is_absolute() ? volume : folder / volume, kLargestVolume, "a volume", bytes);
      if (!problem.empty()) throw InputError(name, 0, problem);
      const std::string recordedDigest = record.inputDigestOf((recordedFolder / volume).string());
      if (recordedDigest.empty() || sha256OfBytes(bytes) != recordedDigest) throw VolumeChanged(name);
      return bytes;
    });
    // The engine's grid is built before the description's volumes are freed. Swapping with an
    // empty vector releases their memory, whereas clear() would keep it.
    scene.worldGrid = voxelGridOf(world);
    std::vector<uint8_t>().swap(world.ids);
    std::vector<float>().swap(world.density);
    std::vector<uint16_t>().swap(world.labels);
    scene.world = std::move(world);
  } catch (const VolumeChanged& changed) {
    scene.leftOut.push_back({changed.what(), LeftOutReason::WorldChanged, {}});
  } catch (const std::exception& error) {
    scene.leftOut.push_back({recorded, LeftOutReason::WorldUnreadable, error.what()});
  }
}

}  // namespace

int VoxelScene::component(const std::string& name) const {
  // Without labels the usual order is assumed, but only for as many components as exist: with 2
  // components, "scattered" gives -1.
  if (dose.componentLabels.empty()) {
    const char* order[3] = {"total", "primary", "scattered"};
    for (int c = 0; c < std::min(3, dose.components); ++c)
      if (name == order[c]) return c;
    return -1;
  }
  for (size_t c = 0; c < dose.componentLabels.size(); ++c)
    if (dose.componentLabels[c] == name) return int(c);
  return -1;
}

std::optional<std::array<int, 3>> VoxelScene::cellAt(const std::array<int, 3>& voxel) const {
  // Both grids run along the patient's axes, so one lookup per axis gives the cell.
  if (!grid.inside(voxel)) return std::nullopt;
  std::array<int, 3> cell{};
  for (size_t a = 0; a < 3; ++a) {
    cell[a] = cellOf[a][size_t(voxel[a])];
    if (cell[a] < 0) return std::nullopt;
  }
  return cell;
}

float VoxelScene::doseAt(int c, const std::array<int, 3>& voxel) const {
  const auto cell = cellAt(voxel);
  // An out-of-range component, a voxel outside the dose volume, and a NaN or infinite value all
  // read as kNoDose.
  if (!cell || c < 0 || c >= dose.components) return kNoDose;
  const float value = dose.values[dose.valueIndex(c, (*cell)[0], (*cell)[1], (*cell)[2])];
  return std::isfinite(value) ? value : kNoDose;
}

float VoxelScene::sdAt(int c, const std::array<int, 3>& voxel) const {
  const auto cell = cellAt(voxel);
  // A sigma is given only where the dose itself has a value, so the NaN cell and voxels outside
  // the dose volume have none.
  if (!cell || !sd || c < 0 || c >= sd->components || !std::isfinite(doseAt(c, voxel))) return kNoDose;
  const float value = sd->values[sd->valueIndex(c, (*cell)[0], (*cell)[1], (*cell)[2])];
  return std::isfinite(value) ? value : kNoDose;
}

float VoxelScene::densityAt(const std::array<int, 3>& voxel) const {
  if (!worldGrid || !grid.inside(voxel)) return kNoDose;
  // grid.index fits worldGrid because the drawn grid is the world's whenever a world is read.
  // Without a per-voxel density, the material's density is used.
  const size_t v = size_t(grid.index(voxel));
  return worldGrid->density.empty() ? float(worldGrid->materials[worldGrid->material[v]].density)
                                    : worldGrid->density[v];
}

int VoxelScene::organIndexAt(const std::array<int, 3>& voxel) const {
  if (!worldGrid || !grid.inside(voxel)) return 0;
  return worldGrid->organ[size_t(grid.index(voxel))];
}

int VoxelScene::organAt(const std::array<int, 3>& voxel) const {
  const int index = organIndexAt(voxel);
  // organIndexAt returns the organ's position plus 1, hence index - 1.
  return index == 0 ? 0 : worldGrid->organs[size_t(index - 1)].label;
}

std::string VoxelScene::organName(int label) const {
  // For the same label, the world's name is preferred over the organ table's.
  if (worldGrid)
    for (const VoxelOrgan& organ : worldGrid->organs)
      if (organ.label == label) return organ.name;
  for (const OrganRow& row : organRows)
    if (row.id == label) return row.organ;
  return {};
}

std::string VoxelScene::materialAt(const std::array<int, 3>& voxel) const {
  if (!worldGrid || !world || !grid.inside(voxel)) return {};
  const size_t m = worldGrid->material[size_t(grid.index(voxel))];
  // A material id beyond the description's list gives no name.
  return m < world->materials.size() ? world->materials[m].name : std::string();
}

std::string loadVoxelScene(const fs::path& dosePath, const fs::path& dataDirectory, VoxelScene& scene) {
  // Reset first, so nothing of a previous load survives an early return.
  scene = VoxelScene();
  scene.dosePath = dosePath;
  scene.doseName = dosePath.filename().string();
  scene.recordName = voxelCompanionName(scene.doseName, kRunRecordEnding);
  std::string bytes;
  // A failure up to placeDose returns a message and ends the load; later problems only add to
  // leftOut.
  if (std::string problem = readWholeFile(dosePath, kLargestVolume, "a dose volume", bytes); !problem.empty())
    return scene.doseName + ": " + problem;
  try {
    scene.dose = parseNrrd(scene.doseName, bytes);
  } catch (const std::exception& error) {
    return error.what();
  }
  if (std::string problem = placeDose(scene.dose, scene.doseGrid); !problem.empty())
    return scene.doseName + ": " + problem;

  // Companions are parsed from the bytes the check read, not reread from disk, so they are the
  // bytes it judged.
  VoxelSetCheck check = checkVoxelSet(dosePath, bytes);
  scene.record = std::move(check.verdict.record);
  scene.facts = std::move(check.verdict.facts);
  scene.leftOut = std::move(check.verdict.leftOut);
  if (check.verdict.useSd) {
    const std::string name = voxelCompanionName(scene.doseName, kVoxelSdEnding);
    try {
      NrrdVolume sd = parseNrrd(name, check.sdBytes);
      // A sigma whose grid, space or component count differs at all is left out rather than mapped
      // onto the dose cells.
      if (sameGrid(sd, scene.dose))
        scene.sd = std::move(sd);
      else
        scene.leftOut.push_back(
            {name, LeftOutReason::CompanionMismatch, "its grid is not the one of " + scene.doseName});
    } catch (const std::exception& error) {
      scene.leftOut.push_back({name, LeftOutReason::CompanionMalformed, error.what()});
    }
  }
  if (check.verdict.useOrgans) {
    const std::string name = voxelCompanionName(scene.doseName, kVoxelOrgansEnding);
    try {
      scene.organRows = parseOrganTableCsv(name, check.organsBytes);
    } catch (const std::exception& error) {
      scene.leftOut.push_back({name, LeftOutReason::CompanionMalformed, error.what()});
    }
  }
  // The world is looked for only with a record, since only the record's digests can prove it.
  if (scene.record) findWorld(dosePath.parent_path(), dataDirectory, scene);

  scene.grid = scene.world ? gridOfWorld(*scene.world) : scene.doseGrid;
  // A world whose voxels do not fill the dose cells whole is still used; the mismatch is only
  // reported.
  if (scene.world && !wholeVoxels(scene.doseGrid, scene.grid))
    scene.leftOut.push_back({scene.doseName, LeftOutReason::GridNotWhole, {}});
  for (size_t a = 0; a < 3; ++a) {
    scene.cellOf[a].resize(size_t(scene.grid.n[a]));
    for (int i = 0; i < scene.grid.n[a]; ++i) {
      // Each drawn-grid index maps to the dose cell holding its voxel's centre. LPS fixture: world
      // voxel x 3 centres at -3 mm, and (-3 + 8) / 4 + 0.5 = 1.75 floors to cell 1. With cellsX =
      // 4, voxel 8 at +7 mm gives 4.25, so cell 4, outside 0..3, stored as -1. Without a world the
      // two grids coincide and index i maps to cell i.
      const int cell = scene.doseGrid.indexAt(int(a), scene.grid.centreMm(int(a), i));
      scene.cellOf[a][size_t(i)] = cell >= 0 && cell < scene.doseGrid.n[a] ? cell : -1;
    }
  }
  // Built last, so the notice covers the world's and the grid's entries too.
  scene.notice = leftOutNotice(scene.leftOut, scene.recordName);
  return {};
}
