// A voxel world's run as the viewer and the report read it: which files
// belong (by the record's digests), the world found and proven, the planes in
// the patient's orientation (also with flipped axes), the read-out, "no data"
// outside the dose volume and in a cell without value, and the DVH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "dose_volume_histogram.h"
#include "voxel_planes.h"
#include "voxel_result_fixture.h"
#include "voxel_scene.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    static int count = 0;
    path_ = fs::temp_directory_path() / ("voxel_scene_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

VoxelScene load(const VoxelFixture& f) {
  VoxelScene scene;
  const std::string problem = loadVoxelScene(f.dose, {}, scene);
  EXPECT_EQ(problem, "");
  return scene;
}

bool hasLeftOut(const VoxelScene& s, const std::string& file, LeftOutReason reason) {
  for (const LeftOut& item : s.leftOut)
    if (item.file == file && item.reason == reason) return true;
  return false;
}

}  // namespace

TEST(VoxelScene, ReadsTheWholeSetThatBelongs) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body"));
  EXPECT_TRUE(s.leftOut.empty()) << s.notice;
  EXPECT_EQ(s.notice, "");
  ASSERT_TRUE(s.record);
  ASSERT_TRUE(s.hasWorld());
  ASSERT_TRUE(s.sd);
  ASSERT_EQ(s.organRows.size(), 2u);
  EXPECT_EQ(s.facts.seed, 7u);
  EXPECT_EQ(s.facts.historiesRun, 1000);
  EXPECT_EQ(s.facts.sourcePath, "continuous");
  EXPECT_EQ(s.world->name, "fixture body");
  // The grid drawn is the world's, not the dose volume's.
  EXPECT_EQ(s.grid.n, (std::array<int, 3>{10, 8, 6}));
  EXPECT_EQ(s.doseGrid.n, (std::array<int, 3>{5, 4, 3}));
  EXPECT_DOUBLE_EQ(s.grid.voxelMm[0], 2.0);
  EXPECT_DOUBLE_EQ(s.doseGrid.voxelMm[0], 4.0);
}

TEST(VoxelScene, ReadsOutAKnownVoxelInAnLpsWorld) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body"));
  // Voxel (3, 2, 1) lies in cell (1, 1, 0): total 10 + 0.1 + 0.01.
  const VoxelReadout r = readoutAt(s, s.component("total"), {3, 2, 1});
  EXPECT_TRUE(r.inGrid);
  EXPECT_FLOAT_EQ(r.dose, voxelFixtureTotal(1, 1, 0));
  EXPECT_FLOAT_EQ(r.sd, voxelFixtureTotal(1, 1, 0) / 100.0f);
  EXPECT_EQ(r.organName, "Liver");
  EXPECT_EQ(r.material, "Soft tissue");
  // The grid's centre at the origin: voxel 0's centre at -9, -7, -5 mm.
  EXPECT_DOUBLE_EQ(r.positionMm[0], -9.0 + 3 * 2.0);
  EXPECT_DOUBLE_EQ(r.positionMm[1], -7.0 + 2 * 2.0);
  EXPECT_DOUBLE_EQ(r.positionMm[2], -5.0 + 1 * 2.0);
  const VoxelReadout scattered = readoutAt(s, s.component("scattered"), {3, 2, 1});
  EXPECT_FLOAT_EQ(scattered.dose, 0.4f * voxelFixtureTotal(1, 1, 0));
  // Voxel (6, 5, 4): cell (3, 2, 2), the lung.
  const VoxelReadout lung = readoutAt(s, 0, {6, 5, 4});
  EXPECT_FLOAT_EQ(lung.dose, voxelFixtureTotal(3, 2, 2));
  EXPECT_EQ(lung.organName, "Lung");
  // Air: no organ, but a dose.
  const VoxelReadout air = readoutAt(s, 0, {0, 0, 0});
  EXPECT_EQ(air.organ, 0);
  EXPECT_EQ(air.organName, "");
  EXPECT_FLOAT_EQ(air.dose, voxelFixtureTotal(0, 0, 0));
}

TEST(VoxelScene, PlanesAreInThePatientsOrientation) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body"));
  const std::array<int, 3> crossing{3, 2, 1};
  // Axial: columns toward the patient's left (+x), rows toward posterior (+y).
  const PlaneImage axial = extractPlane(s, PlaneKind::Axial, 0, crossing);
  EXPECT_EQ(axial.width, 10);
  EXPECT_EQ(axial.height, 8);
  EXPECT_DOUBLE_EQ(axial.positionMm, -3.0);
  EXPECT_FLOAT_EQ(axial.at(3, 2).dose, voxelFixtureTotal(1, 1, 0));
  EXPECT_FLOAT_EQ(axial.at(9, 7).dose, voxelFixtureTotal(4, 3, 0));
  EXPECT_EQ(axial.at(3, 2).organ, 1);
  EXPECT_EQ(axial.at(6, 2).organ, 2);
  EXPECT_FLOAT_EQ(axial.at(3, 2).density, 1.0f);
  // Coronal: rows from superior (top) down: row 0 is k = 5.
  const PlaneImage coronal = extractPlane(s, PlaneKind::Coronal, 0, crossing);
  EXPECT_EQ(coronal.width, 10);
  EXPECT_EQ(coronal.height, 6);
  EXPECT_DOUBLE_EQ(coronal.positionMm, -3.0);
  EXPECT_FLOAT_EQ(coronal.at(3, 0).dose, voxelFixtureTotal(1, 1, 2));
  EXPECT_FLOAT_EQ(coronal.at(3, 5).dose, voxelFixtureTotal(1, 1, 0));
  // Sagittal: columns toward posterior, rows from superior down.
  const PlaneImage sagittal = extractPlane(s, PlaneKind::Sagittal, 0, crossing);
  EXPECT_EQ(sagittal.width, 8);
  EXPECT_EQ(sagittal.height, 6);
  EXPECT_FLOAT_EQ(sagittal.at(7, 0).dose, voxelFixtureTotal(1, 3, 2));
  // A pixel and its voxel, both ways.
  EXPECT_EQ(voxelAtPixel(s.grid, PlaneKind::Coronal, crossing, 4, 1), (std::array<int, 3>{4, 2, 4}));
  EXPECT_EQ(pixelOfVoxel(s.grid, PlaneKind::Coronal, {4, 2, 4}), (std::array<int, 2>{4, 1}));
}

TEST(VoxelScene, FlippedAxesAreShownInThePatientsOrientation) {
  TempDir dir;
  // x toward the patient's right, z toward the feet.
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body", {.axes = "RPI"}));
  ASSERT_TRUE(s.hasWorld()) << s.notice;
  EXPECT_EQ(s.grid.sense, (std::array<int, 3>{-1, 1, -1}));
  EXPECT_EQ(s.doseGrid.sense, (std::array<int, 3>{-1, 1, -1}));
  // Voxel 0 lies on the patient's left: x = +9 mm; z = +5 mm (the head's end).
  const VoxelReadout r = readoutAt(s, 0, {0, 2, 0});
  EXPECT_DOUBLE_EQ(r.positionMm[0], 9.0);
  EXPECT_DOUBLE_EQ(r.positionMm[2], 5.0);
  EXPECT_FLOAT_EQ(r.dose, voxelFixtureTotal(0, 1, 0));
  // Axial: the patient's left on the right: world voxel i is column 9 - i.
  const std::array<int, 3> crossing{3, 2, 1};
  const PlaneImage axial = extractPlane(s, PlaneKind::Axial, 0, crossing);
  EXPECT_FLOAT_EQ(axial.at(9 - 3, 2).dose, voxelFixtureTotal(1, 1, 0));
  EXPECT_FLOAT_EQ(axial.at(9, 2).dose, voxelFixtureTotal(0, 1, 0));
  EXPECT_EQ(pixelOfVoxel(s.grid, PlaneKind::Axial, {0, 2, 1}), (std::array<int, 2>{9, 2}));
  // Coronal: the head at the top: k = 0 (superior-most) on row 0.
  const PlaneImage coronal = extractPlane(s, PlaneKind::Coronal, 0, crossing);
  EXPECT_FLOAT_EQ(coronal.at(9 - 3, 0).dose, voxelFixtureTotal(1, 1, 0));
  EXPECT_FLOAT_EQ(coronal.at(9 - 3, 5).dose, voxelFixtureTotal(1, 1, 2));
  // The position of a column in mm grows to the right in both worlds.
  TempDir lpsDir;
  const VoxelScene lps = load(writeVoxelFixture(lpsDir.path(), "body"));
  for (int column = 0; column + 1 < 10; ++column)
    for (const VoxelScene* scene : {&s, &lps}) {
      const auto a = voxelAtPixel(scene->grid, PlaneKind::Axial, crossing, column, 0);
      const auto b = voxelAtPixel(scene->grid, PlaneKind::Axial, crossing, column + 1, 0);
      EXPECT_LT(scene->grid.centreMm(0, a[0]), scene->grid.centreMm(0, b[0]));
    }
}

TEST(VoxelScene, OutsideTheDoseVolumeIsNoDataNeverZero) {
  TempDir dir;
  // 4 cells along x cover world voxels 0..7; 8 and 9 lie outside.
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body", {.cellsX = 4}));
  EXPECT_EQ(s.grid.n[0], 10);
  EXPECT_FALSE(s.cellAt({8, 2, 1}));
  EXPECT_TRUE(std::isnan(s.doseAt(0, {8, 2, 1})));
  EXPECT_TRUE(std::isnan(s.sdAt(0, {9, 2, 1})));
  const VoxelReadout r = readoutAt(s, 0, {9, 2, 1});
  EXPECT_TRUE(r.inGrid);
  EXPECT_TRUE(std::isnan(r.dose));
  EXPECT_TRUE(std::isnan(r.sd));
  const PlaneImage axial = extractPlane(s, PlaneKind::Axial, 0, {3, 2, 1});
  EXPECT_TRUE(std::isnan(axial.at(8, 2).dose));
  EXPECT_TRUE(std::isnan(axial.at(9, 2).dose));
  EXPECT_FLOAT_EQ(axial.at(7, 2).dose, voxelFixtureTotal(3, 1, 0));
  // The anatomy is still there.
  EXPECT_FLOAT_EQ(axial.at(8, 2).density, 1.0f);
}

TEST(VoxelScene, ACellWithoutValueIsNoData) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body"));
  // Cell (4, 3, 2) holds NaN: voxels (8..9, 6..7, 4..5).
  EXPECT_TRUE(s.cellAt({8, 6, 4}));
  EXPECT_TRUE(std::isnan(s.doseAt(0, {8, 6, 4})));
  EXPECT_TRUE(std::isnan(s.sdAt(0, {9, 7, 5})));
  EXPECT_FLOAT_EQ(s.doseAt(0, {7, 6, 4}), voxelFixtureTotal(3, 3, 2));
}

TEST(DoseVolumeHistogram, CumulativeFractionsOfAKnownSet) {
  const float nan = std::nanf("");
  const std::vector<float> doses = {1, 2, 3, nan};
  const std::vector<double> f = cumulativeFractions(doses, {.step = 1, .count = 5});
  // Of 4 voxels: >= 0 three (the NaN has no dose), >= 1 three, >= 2 two, >= 3 one, >= 4 none.
  EXPECT_EQ(f, (std::vector<double>{0.75, 0.75, 0.5, 0.25, 0.0}));
  EXPECT_EQ(cumulativeFractions({}, {.step = 1, .count = 3}), (std::vector<double>{0, 0, 0}));
  // A dose exactly on a level reaches it.
  const std::vector<float> onLevels = {0.2f, 0.4f};
  EXPECT_EQ(cumulativeFractions(onLevels, {.step = 0.2, .count = 3}), (std::vector<double>{1.0, 1.0, 0.5}));
}

TEST(DoseVolumeHistogram, RoundLevels) {
  const DvhLevels l = dvhLevelsUpTo(37.0, 100);
  EXPECT_DOUBLE_EQ(l.step, 0.5);
  EXPECT_EQ(l.count, 101);
  EXPECT_GE(l.at(100), 37.0);
  EXPECT_DOUBLE_EQ(dvhLevelsUpTo(100.0, 100).step, 1.0);
  EXPECT_DOUBLE_EQ(dvhLevelsUpTo(0.0, 10).step, 0.1);
}

TEST(DoseVolumeHistogram, OrgansOfTheFixture) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body"));
  const std::vector<OrganDvh> dvh = organDvhs(s, 0, {.step = 10, .count = 5});
  ASSERT_EQ(dvh.size(), 2u);
  // The liver: i 1..4, j 1..6, all six slices, 144 voxels; cells of dose
  // 10.x (k 0, 1), 20.x (k 2, 3), 30.x (k 4, 5).
  EXPECT_EQ(dvh[0].organ, "Liver");
  EXPECT_EQ(dvh[0].voxels, 144);
  EXPECT_EQ(dvh[0].voxelsWithDose, 144);
  EXPECT_EQ(dvh[0].fractionAtLeast, (std::vector<double>{1.0, 1.0, 96.0 / 144, 48.0 / 144, 0.0}));
  // The lung: i 5..8; voxels (8, 6, 4) and (8, 6, 5) lie in the cell without
  // value: in the volume, never receiving a dose.
  EXPECT_EQ(dvh[1].organ, "Lung");
  EXPECT_EQ(dvh[1].voxels, 144);
  EXPECT_EQ(dvh[1].voxelsWithDose, 142);
  EXPECT_EQ(dvh[1].fractionAtLeast, (std::vector<double>{142.0 / 144, 142.0 / 144, 94.0 / 144, 46.0 / 144, 0.0}));
  // Outside the dose volume: the lung's column i = 8 (36 voxels) has no dose.
  TempDir narrow;
  const VoxelScene n = load(writeVoxelFixture(narrow.path(), "body", {.cellsX = 4}));
  const std::vector<OrganDvh> cut = organDvhs(n, 0, {.step = 10, .count = 5});
  EXPECT_EQ(cut[1].voxelsWithDose, 108);
  EXPECT_DOUBLE_EQ(cut[1].fractionAtLeast[0], 108.0 / 144);
  EXPECT_DOUBLE_EQ(largestOrganDose(s, 0), double(voxelFixtureTotal(4, 2, 2)));
}

TEST(VoxelSetCheck, ACompanionOfAnotherRunIsLeftOut) {
  TempDir dir;
  const VoxelFixture f = writeVoxelFixture(dir.path(), "body");
  // Another run's sigma in place of this one's.
  TempDir other;
  const VoxelFixture g = writeVoxelFixture(other.path(), "body", {.axes = "RPS"});
  fs::copy_file(g.sd, f.sd, fs::copy_options::overwrite_existing);
  const VoxelScene s = load(f);
  EXPECT_FALSE(s.sd);
  EXPECT_TRUE(s.hasWorld());
  EXPECT_EQ(s.organRows.size(), 2u);
  EXPECT_TRUE(hasLeftOut(s, "body-sd.nrrd", LeftOutReason::CompanionOtherRun));
  EXPECT_EQ(s.notice, "body-sd.nrrd not shown: it belongs to another run (its digest is not in body.run.json).");
  EXPECT_TRUE(std::isnan(s.sdAt(0, {3, 2, 1})));
  EXPECT_FLOAT_EQ(s.doseAt(0, {3, 2, 1}), voxelFixtureTotal(1, 1, 0));
}

TEST(VoxelSetCheck, WithoutARecordNoCompanionNorWorldIsUsed) {
  TempDir dir;
  const VoxelScene s = load(writeVoxelFixture(dir.path(), "body", {.record = false}));
  EXPECT_FALSE(s.record);
  EXPECT_FALSE(s.sd);
  EXPECT_TRUE(s.organRows.empty());
  EXPECT_FALSE(s.hasWorld());
  EXPECT_TRUE(hasLeftOut(s, "body-sd.nrrd", LeftOutReason::RecordMissing));
  EXPECT_TRUE(hasLeftOut(s, "body-organs.csv", LeftOutReason::RecordMissing));
  // The dose volume is drawn on its own grid.
  EXPECT_EQ(s.grid.n, (std::array<int, 3>{5, 4, 3}));
  EXPECT_FLOAT_EQ(s.doseAt(0, {1, 1, 0}), voxelFixtureTotal(1, 1, 0));
  EXPECT_NE(s.notice.find("there is no run record body.run.json"), std::string::npos) << s.notice;
}

TEST(VoxelSetCheck, ARecordOfAnotherDoseVolumeIsNotUsed) {
  TempDir dir, other;
  const VoxelFixture f = writeVoxelFixture(dir.path(), "body");
  const VoxelFixture g = writeVoxelFixture(other.path(), "body", {.cellsX = 4});
  fs::copy_file(g.record, f.record, fs::copy_options::overwrite_existing);
  const VoxelScene s = load(f);
  EXPECT_FALSE(s.record);
  EXPECT_FALSE(s.sd);
  EXPECT_TRUE(hasLeftOut(s, "body.run.json", LeftOutReason::RecordOtherResult));
  EXPECT_NE(s.notice.find("it was written for another dose volume"), std::string::npos);
}

TEST(VoxelSetCheck, AMissingWorldDescriptionLeavesTheAnatomyOut) {
  TempDir dir;
  const VoxelFixture f = writeVoxelFixture(dir.path(), "body");
  fs::remove(f.world);
  const VoxelScene s = load(f);
  ASSERT_TRUE(s.record);
  EXPECT_TRUE(s.sd);
  EXPECT_FALSE(s.hasWorld());
  EXPECT_TRUE(hasLeftOut(s, "world.json", LeftOutReason::WorldMissing));
  EXPECT_NE(
      s.notice.find("Anatomy and organs not shown: the voxel world world.json, named in body.run.json, is not found"),
      std::string::npos)
      << s.notice;
  // The dose on its own grid, with its sigma; no organ.
  EXPECT_EQ(s.grid.n, s.doseGrid.n);
  const VoxelReadout r = readoutAt(s, 0, {1, 1, 0});
  EXPECT_FLOAT_EQ(r.dose, voxelFixtureTotal(1, 1, 0));
  EXPECT_FLOAT_EQ(r.sd, voxelFixtureTotal(1, 1, 0) / 100.0f);
  EXPECT_EQ(r.organName, "");
  EXPECT_TRUE(organDvhs(s, 0, {}).empty());
}

TEST(VoxelSetCheck, AChangedWorldVolumeIsNotUsed) {
  TempDir dir;
  const VoxelFixture f = writeVoxelFixture(dir.path(), "body");
  std::string labels(10 * 8 * 6, '\0');
  std::ofstream(dir.path() / "world-organs.raw", std::ios::binary | std::ios::trunc) << labels;
  const VoxelScene s = load(f);
  EXPECT_FALSE(s.hasWorld());
  EXPECT_TRUE(hasLeftOut(s, "world-organs.raw", LeftOutReason::WorldChanged)) << s.notice;
}

TEST(VoxelSetCheck, FileNames) {
  EXPECT_TRUE(isVoxelDoseName("body.nrrd"));
  EXPECT_FALSE(isVoxelDoseName("body-sd.nrrd"));
  EXPECT_FALSE(isVoxelDoseName(".nrrd"));
  EXPECT_FALSE(isVoxelDoseName("body.dos3"));
  EXPECT_EQ(voxelCompanionName("body.nrrd", kVoxelSdEnding), "body-sd.nrrd");
  EXPECT_EQ(voxelCompanionName("body.nrrd", ".run.json"), "body.run.json");
}
