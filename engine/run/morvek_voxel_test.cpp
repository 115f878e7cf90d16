// The real Morvek in a voxel world: the result set (dose volume, its sigma,
// the organ table and the record binding them by digest), the same bytes on
// any thread count, the focus's path options and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "file_digest.h"
#include "nrrd_volume.h"
#include "organ_table.h"
#include "test_fixtures.h"

namespace {

const auto run = &fixtures::runInDirectory;
const std::string kMorvek = "timeout 120 '" MORVEK_PATH "' --yes --seed 3 --phantom world.json";

// A small body: an elliptic cylinder of soft tissue, 5 mm voxels, with a bone
// block off the middle (so that a mirrored axis shows), in air; 20000
// histories of the fixtures' spectrum, 10 mm along the axis.
void writeWorld(const fixtures::TempDir& dir) {
  fixtures::writeInputSet(dir.path(), {.resultName = "body.dos3", .beamWidthAxial = 1.0, .historyCount = 20000});
  const int nx = 40, ny = 30, nz = 12;
  std::string ids;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x = (i + 0.5 - nx / 2.0) * 5, y = (j + 0.5 - ny / 2.0) * 5;
        const bool inside = (x / 90) * (x / 90) + (y / 65) * (y / 65) < 1;
        const bool bone = inside && std::fabs(x - 20) < 10 && std::fabs(y) < 10;
        ids += static_cast<char>(bone ? 2 : inside ? 1 : 0);
      }
  std::ofstream(dir / "ids.raw", std::ios::binary) << ids;
  std::ofstream(dir / "world.json") << R"({"voxel_world": 1, "name": "test body",
  "grid": {"size": [40, 30, 12], "voxel_mm": [5, 5, 5], "axes": "LPS"},
  "ids": {"file": "ids.raw"},
  "materials": [
    {"id": 0, "name": "Air", "density": 0.001205, "composition": {"C": 0.000124, "N": 0.755268, "O": 0.231781, "Ar": 0.012827}},
    {"id": 1, "name": "Soft tissue", "density": 1.03, "scored": true,
     "composition": {"H": 0.105, "C": 0.256, "N": 0.027, "O": 0.602, "Na": 0.001, "P": 0.002, "S": 0.003, "Cl": 0.002, "K": 0.002}},
    {"id": 2, "name": "Bone", "density": 1.92, "scored": true,
     "composition": {"H": 0.034, "C": 0.155, "N": 0.042, "O": 0.435, "Na": 0.001, "Mg": 0.002, "P": 0.103, "S": 0.003, "Ca": 0.225}}]})";
}

}  // namespace

TEST(MorvekVoxel, WritesTheBoundSetWithTheSameBytesOnAnyThreadCount) {
  fixtures::TempDir one, three;
  writeWorld(one);
  writeWorld(three);
  const auto a = run(one, kMorvek + " --threads 1 --projections 8");
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  const auto b = run(three, kMorvek + " --threads 3 --projections 8");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  for (const char* name : {"body.nrrd", "body-sd.nrrd", "body-organs.csv"})
    EXPECT_EQ(fixtures::readBytes(one / name), fixtures::readBytes(three / name)) << name;

  // The record names every file by its digest and the source's path.
  const auto record = nlohmann::json::parse(fixtures::readBytes(one / "body.run.json"));
  EXPECT_EQ(record["world"], "voxel");
  EXPECT_EQ(record["source"]["path"], "projections");
  EXPECT_EQ(record["source"]["projections"], 8);
  EXPECT_EQ(record["options"]["splitting_cm"], 3.0);
  ASSERT_EQ(record["files"].size(), 3u);
  for (const auto& f : record["files"])
    EXPECT_EQ(f["sha256"], sha256OfBytes(fixtures::readBytes(one / f["file"].get<std::string>()))) << f["file"];

  // The volume: 3 components per cell of 2.5 mm asked, so 5 mm (whole voxels),
  // placed in the patient's frame; the organs: both scored materials.
  const NrrdVolume dose = parseNrrd("body.nrrd", fixtures::readBytes(one / "body.nrrd"));
  EXPECT_EQ(dose.components, 3);
  EXPECT_EQ(dose.nx, 40);
  EXPECT_EQ(dose.nz, 12);
  EXPECT_DOUBLE_EQ(dose.spacingMm[0], 5.0);
  EXPECT_DOUBLE_EQ(dose.originMm[0], -97.5);
  const auto organs = parseOrganTableCsv("body-organs.csv", fixtures::readBytes(one / "body-organs.csv"));
  ASSERT_EQ(organs.size(), 2u);
  EXPECT_EQ(organs[0].organ, "Soft tissue");
  EXPECT_EQ(organs[1].organ, "Bone");
  for (const OrganRow& o : organs) {
    EXPECT_GT(o.evPerHistory, 0);
    EXPECT_GT(o.evPerHistorySd, 0);
    EXPECT_LT(o.evPerHistorySd, 0.1 * o.evPerHistory);
    EXPECT_GT(o.percentAirKerma, 0);
  }
  // The total is the sum of its parts in every cell.
  for (size_t c = 0; c + 2 < dose.values.size(); c += 3)
    ASSERT_NEAR(dose.values[c], dose.values[c + 1] + dose.values[c + 2], 1e-5 * (1 + std::fabs(dose.values[c])));
}

// Under mpirun the processes share the units and rank 0 adds their sums:
// the same bytes as one process, and every process ran.
TEST(MorvekVoxel, TheSameBytesOnSeveralProcesses) {
  if (std::system("command -v mpirun > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpirun is not installed";
  fixtures::TempDir one, two;
  writeWorld(one);
  writeWorld(two);
  const auto a = run(one, kMorvek + " --threads 2 --continuous");
  ASSERT_EQ(a.status, 0) << a.err;
  const auto b = run(two, "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout 120 mpirun --oversubscribe "
                          "-np 3 '" MORVEK_PATH "' --yes --seed 3 --phantom world.json --threads 1 --continuous");
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  for (const char* name : {"body.nrrd", "body-sd.nrrd", "body-organs.csv"})
    EXPECT_EQ(fixtures::readBytes(one / name), fixtures::readBytes(two / name)) << name;
  const auto record = nlohmann::json::parse(fixtures::readBytes(two / "body.run.json"));
  EXPECT_EQ(record["mpi_processes"], 3);
  EXPECT_NE(b.out.find("1 thread x 3 processes"), std::string::npos) << b.out;
}

// Cells of 5 voxels on an axis of 12: cells of 5, 5 and 2 voxels. The header
// gives the cells' own spacing (25 mm), not the axis's voxels over its cells
// (4 voxels, 20 mm), so that a reader places every cell where it was scored.
TEST(MorvekVoxel, ALastCellOfFewerVoxelsKeepsTheCellsSpacing) {
  fixtures::TempDir dir;
  writeWorld(dir);
  const auto o = run(dir, kMorvek + " --threads 2 --angle 0 --dose-voxel 25");
  ASSERT_EQ(o.status, 0) << o.err;
  const NrrdVolume dose = parseNrrd("body.nrrd", fixtures::readBytes(dir / "body.nrrd"));
  EXPECT_EQ(dose.nx, 8);
  EXPECT_EQ(dose.ny, 6);
  EXPECT_EQ(dose.nz, 3);
  for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(dose.spacingMm[a], 25.0) << a;
  // Cell 0 holds voxels 0..4: its centre 2 voxels from voxel 0's (-27.5 mm on z).
  EXPECT_DOUBLE_EQ(dose.originMm[2], -27.5 + 10.0);
}

TEST(MorvekVoxel, AMapResultOfTheSameNameIsReplacedWhole) {
  fixtures::TempDir dir;
  writeWorld(dir);
  for (const char* stale : {"body.dos3", "body.sd3", "body.sdt3"}) std::ofstream(dir / stale) << "an earlier run";
  const auto o = run(dir, kMorvek + " --threads 2 --angle 90");
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* stale : {"body.dos3", "body.sd3", "body.sdt3"}) EXPECT_FALSE(std::filesystem::exists(dir / stale));
  EXPECT_TRUE(std::filesystem::exists(dir / "body.run.json"));
}

TEST(MorvekVoxel, RefusalsNameTheirReason) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--threads 2 --angle 10 --projections 4", "each choose the focus's path"},
      {"--threads 2 --pitch 1", "needs both --pitch P and --scan-length CM"},
      {"--threads 2 --angle 0 --start-angle 10", "--start-angle does not go with --angle"},
      {"--threads 2 --dose-voxel 0", "--dose-voxel needs a size above 0"},
      {"--threads 2 --projections 0", "--projections needs a whole number from 1"},
      {"--target-uncertainty 1", "not available with a voxel world"},
      {"--threads 2 --splitting 0.2", "--splitting needs 0 (none) or a distance from 0.5 to 100 cm"},
      {"--threads 2 --splitting -3", "--splitting needs 0 (none)"},
      {"--threads 2 --splitting abc", "--splitting needs 0 (none)"},
  };
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    writeWorld(dir);
    const auto o = run(dir, kMorvek + " " + c.arguments);
    EXPECT_EQ(o.status, 1) << c.arguments;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "body.run.json")) << c.arguments;
  }
  // The path options of a voxel world on a map phantom.
  fixtures::TempDir map;
  fixtures::writeInputSet(map.path(), {.historyCount = 2000});
  const auto o = run(map, "timeout 60 '" MORVEK_PATH "' --yes --threads 2 --angle 30");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("needs a voxel world"), std::string::npos) << o.err;
}

// The clock of the CTDI head world against the focus's angles: a fixed source
// at 0 deg (in front) gives its most dose to the 12 o'clock place, one at 90
// deg (on the phantom's right) to 9 o'clock, one at 270 deg to 3 o'clock.
TEST(MorvekVoxel, TheCtdiPlacesFaceTheSourceAngles) {
  struct Case {
    int angle;
    const char* nearest;
  };
  for (const Case c : {Case{0, "12 o'clock"}, Case{90, "9 o'clock"}, Case{180, "6 o'clock"}, Case{270, "3 o'clock"}}) {
    SCOPED_TRACE(c.angle);
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), {.resultName = "head.dos3", .beamWidthAxial = 1.0, .historyCount = 40000});
    const auto o = run(dir, "timeout 120 '" MORVEK_PATH "' --yes --seed 5 --threads 2 --phantom '" VELTARO_WORK_DIR
                            "/worlds/CTDI-Head-Voxels.json' --angle " +
                                std::to_string(c.angle));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const auto organs = parseOrganTableCsv("head-organs.csv", fixtures::readBytes(dir / "head-organs.csv"));
    ASSERT_EQ(organs.size(), 5u);
    const auto most = std::max_element(organs.begin(), organs.end(), [](const OrganRow& a, const OrganRow& b) {
      return a.percentAirKerma < b.percentAirKerma;
    });
    EXPECT_EQ(most->organ, c.nearest);
  }
}
