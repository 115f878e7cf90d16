// A voxel world on the real programs: veltaro-joken writes joken.dat, Morvek
// runs a small world whose x and y axes point to the patient's right and
// front, and the viewer's voxel window and veltaro-report show its result:
// every file belongs, the world is found, and the bone block that lies on the
// patient's left is drawn on the picture's right and read out as bone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "form2.h"
#include "message_sink.h"
#include "shared_values.h"
#include "voxel_planes.h"
#include "voxel_view.h"

namespace {

int runIn(const QString& directory, const std::string& command) {
  const std::string line = "cd '" + directory.toStdString() + "' && " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// 20 x 16 x 10 voxels of 5 mm, x toward the patient's right, y toward the
// front: an elliptic body of soft tissue with a bone block on the patient's
// left (LPS x from 10 to 30 mm), both scored.
void writeWorld(const QString& directory) {
  const int nx = 20, ny = 16, nz = 10;
  std::string ids;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x = 47.5 - 5 * i, y = 37.5 - 5 * j;  // LPS, mm
        const bool inside = (x / 45) * (x / 45) + (y / 35) * (y / 35) < 1;
        const bool bone = inside && std::fabs(x - 20) < 10 && std::fabs(y) < 10;
        ids += static_cast<char>(bone ? 2 : inside ? 1 : 0);
      }
  const std::string dir = directory.toStdString();
  std::ofstream(dir + "/ids.raw", std::ios::binary) << ids;
  std::ofstream(dir + "/world.json") << R"({"voxel_world": 1, "name": "end-to-end body",
  "grid": {"size": [20, 16, 10], "voxel_mm": [5, 5, 5], "axes": "RAS"},
  "ids": {"file": "ids.raw"},
  "materials": [
    {"id": 0, "name": "Air", "density": 0.001205, "composition": {"C": 0.000124, "N": 0.755268, "O": 0.231781, "Ar": 0.012827}},
    {"id": 1, "name": "Soft tissue", "density": 1.03, "scored": true,
     "composition": {"H": 0.105, "C": 0.256, "N": 0.027, "O": 0.602, "Na": 0.001, "P": 0.002, "S": 0.003, "Cl": 0.002, "K": 0.002}},
    {"id": 2, "name": "Bone", "density": 1.92, "scored": true,
     "composition": {"H": 0.034, "C": 0.155, "N": 0.042, "O": 0.435, "Na": 0.001, "Mg": 0.002, "P": 0.103, "S": 0.003, "Ca": 0.225}}]})";
}

}  // namespace

TEST(EndToEnd, AVoxelWorldRunIsShownAndReported) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
  QStringList inputs = staged.entryList({QStringLiteral("*.dat")}, QDir::Files);
  inputs.removeAll(QStringLiteral("joken.dat"));
  inputs << QStringLiteral("Sample-120kV.csv");
  for (const QString& name : inputs)
    ASSERT_TRUE(QFile::copy(staged.filePath(name), QDir(work.path()).filePath(name))) << name.toStdString();
  writeWorld(work.path());
  ASSERT_EQ(
      runIn(work.path(), "'" JOKEN_TOOL_PATH "' Sample-120kV.csv --histories 40000 --result body > joken.log 2>&1"), 0)
      << textOf(work.filePath("joken.log"));
  ASSERT_EQ(runIn(work.path(), "timeout 200 '" MORVEK_PATH
                               "' --yes --threads 2 --seed 5 --phantom world.json --projections 8 --dose-voxel 10 "
                               "< /dev/null > console.log 2>&1"),
            0)
      << textOf(work.filePath("console.log"));

  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  Form2 form(shared, messages, work.path());
  form.resetForShow();
  ASSERT_TRUE(form.selectFile(QStringLiteral("body.nrrd\n（ボクセル世界の結果）")));
  VoxelView* view = form.voxelView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->loaded()) << (messages.messages.empty() ? "" : messages.messages[0].text.toStdString());
  const VoxelScene& scene = view->scene();
  EXPECT_EQ(scene.notice, "");
  EXPECT_TRUE(scene.hasWorld());
  EXPECT_TRUE(scene.sd);
  EXPECT_EQ(scene.organRows.size(), 2u);
  EXPECT_EQ(scene.facts.seed, 5u);
  EXPECT_EQ(scene.facts.historiesRun, 40000);
  // Cells of 2 x 2 x 2 voxels, each world voxel in the cell that holds it.
  EXPECT_EQ(scene.doseGrid.n, (std::array<int, 3>{10, 8, 5}));
  EXPECT_EQ(scene.cellOf[0][5], 2);
  EXPECT_EQ(scene.cellOf[1][7], 3);

  // Voxel (5, 7, 5): LPS x = 22.5 mm (the patient's left), y = 2.5 mm; bone.
  const std::array<int, 3> bone{5, 7, 5};
  const VoxelReadout r = readoutAt(scene, 0, bone);
  EXPECT_DOUBLE_EQ(r.positionMm[0], 22.5);
  EXPECT_DOUBLE_EQ(r.positionMm[1], 2.5);
  EXPECT_EQ(r.organName, "Bone");
  EXPECT_EQ(r.material, "Bone");
  EXPECT_GT(r.dose, 0.0f);
  EXPECT_TRUE(std::isfinite(r.sd));
  // On the axial picture the patient's left is on the right.
  view->setCrossing(bone);
  const auto pixel = pixelOfVoxel(scene.grid, PlaneKind::Axial, bone);
  EXPECT_EQ(pixel, (std::array<int, 2>{14, 8}));
  EXPECT_EQ(view->readoutText(QStringLiteral("VoxelOrgan")), QStringLiteral("臓器：Bone"));
  // Air outside the body has a dose but no organ; nothing is without data.
  for (int i = 0; i < scene.grid.n[0]; ++i) EXPECT_TRUE(std::isfinite(scene.doseAt(0, {i, 0, 5}))) << i;

  // The report of the same run.
  ASSERT_EQ(runIn(work.path(), "'" REPORT_PATH "' body.nrrd > report.log 2>&1"), 0)
      << textOf(work.filePath("report.log"));
  EXPECT_EQ(textOf(work.filePath("report.log")), "");
  for (const char* name : {"body-report.pdf", "body-report.png", "body-report-organs.csv"})
    EXPECT_TRUE(QFile::exists(work.filePath(QString::fromLatin1(name)))) << name;
  EXPECT_NE(textOf(work.filePath("body-report-organs.csv")).find("2,Bone,"), std::string::npos);
}
