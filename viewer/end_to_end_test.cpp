// The whole chain on real programs: the front end's writer makes joken.dat
// from the shipped defaults and the 120 kV sample spectrum, the engine runs
// unattended on it, and the viewer loads the result and reads doses out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "form2.h"
#include "form2_driver.h"
#include "message_sink.h"
#include "number_format.h"
#include "shared_values.h"

namespace {

// Runs a shell command in `directory`; returns its exit status.
int run(const QString& directory, const std::string& command) {
  const std::string line = "cd '" + directory.toStdString() + "' && " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Mean of one kind over a block of cells (bounds inclusive).
double meanDose(const DoseCube& cube, int kind, int columns[2], int slabs[2], int rows[2]) {
  double sum = 0;
  int count = 0;
  for (int s = slabs[0]; s <= slabs[1]; ++s)
    for (int r = rows[0]; r <= rows[1]; ++r)
      for (int c = columns[0]; c <= columns[1]; ++c, ++count) sum += cube.at(kind, c, s, r);
  return sum / count;
}

TEST(EndToEnd, ConditionsEngineAndViewerAgree) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
  QStringList inputs = staged.entryList({QStringLiteral("*.dat")}, QDir::Files);
  inputs.removeAll(QStringLiteral("joken.dat"));
  inputs << QStringLiteral("Sample-120kV.csv");
  for (const QString& name : inputs)
    ASSERT_TRUE(QFile::copy(staged.filePath(name), QDir(work.path()).filePath(name))) << name.toStdString();

  ASSERT_EQ(run(work.path(), "'" JOKEN_TOOL_PATH "' Sample-120kV.csv --histories 200000 --result e2e > joken.log 2>&1"),
            0)
      << fileText(work.filePath("joken.log"));
  ASSERT_EQ(run(work.path(), "'" MORVEK_PATH "' < /dev/null > console.log 2>&1"), 0)
      << fileText(work.filePath("console.log"));
  EXPECT_NE(fileText(work.filePath("console.log")).find("Simulation results are saved"), std::string::npos);
  ASSERT_EQ(QFileInfo(work.filePath("e2e.dos3")).size(), 6344874);

  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  Form2 viewer(shared, messages, work.path());
  viewer.resetForShow();
  ASSERT_TRUE(viewer.loadFile(QStringLiteral("e2e.dos3")));
  EXPECT_TRUE(messages.messages.empty()) << "the whole file was read";
  EXPECT_EQ(shared.PhantomCode, 1);
  EXPECT_EQ(shared.LungDensity, 0.25);

  const DoseCube& cube = viewer.doseCube();
  // Near the front surface and at the centre of the adult, inside the beam
  // (5 cm wide along the body axis: slabs 1 to 4 lie within it).
  int centreColumns[2] = {1, 20}, surfaceColumns[2] = {1, 40}, beamSlabs[2] = {1, 4};
  int surfaceRows[2] = {95, 105}, centreRows[2] = {1, 20};
  const double surfaceTotal = meanDose(cube, 0, surfaceColumns, beamSlabs, surfaceRows);
  const double surfacePrimary = meanDose(cube, 1, surfaceColumns, beamSlabs, surfaceRows);
  const double centreTotal = meanDose(cube, 0, centreColumns, beamSlabs, centreRows);
  EXPECT_GT(surfacePrimary, 0.0);
  EXPECT_GT(surfaceTotal, surfacePrimary);
  EXPECT_LT(surfaceTotal, 2.0);
  EXPECT_GT(centreTotal, 0.05);
  EXPECT_LT(centreTotal, surfaceTotal) << "a body phantom is dosed most at its surface";
  // Far outside the beam there is no primary dose, and outside the body none at all.
  int farSlabs[2] = {17, 20}, cornerColumns[2] = {155, 160}, cornerRows[2] = {105, 110}, allSlabs[2] = {1, 20};
  EXPECT_LT(meanDose(cube, 1, surfaceColumns, farSlabs, surfaceRows), 0.01 * surfacePrimary);
  EXPECT_EQ(meanDose(cube, 0, cornerColumns, allSlabs, cornerRows), 0.0);

  // The read-out boxes show the cube's cells in per cent.
  Form2Driver driver(viewer);
  driver.moveOver(&Form2Layout::totalMap, -20, -100);
  EXPECT_EQ(driver.text(&Form2Layout::pointerX), "-20");
  EXPECT_EQ(driver.text(&Form2Layout::pointerZ), "100");
  for (const auto& [box, kind] : {std::pair{&Form2Layout::primaryDose, 1}, std::pair{&Form2Layout::scatteredDose, 2},
                                  std::pair{&Form2Layout::totalDose, 0}})
    EXPECT_EQ(driver.text(box).toStdString(), veltaro::formatNumber(100 * cube.at(kind, 20, 1, 100), "##0.0"));
  EXPECT_GE(driver.text(&Form2Layout::totalDose).toDouble(), driver.text(&Form2Layout::primaryDose).toDouble());

  // The headless renderer draws the same result for reports.
  ASSERT_EQ(run(work.path(), "'" RENDER_PATH "' e2e.dos3 e2e.png 2 > render.log 2>&1"), 0)
      << fileText(work.filePath("render.log"));
  EXPECT_GT(QFileInfo(work.filePath("e2e.png")).size(), 10000);
}

// The front end's writer applies the engine's own rules, in the engine's words,
// to spectrum files the engine would refuse or misread: nothing is written.
TEST(EndToEnd, ConditionsTheEngineWouldRefuseOrMisreadAreNotWritten) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const std::string sample = fileText(QStringLiteral(VELTARO_WORK_DIR "/Sample-120kV.csv"));
  ASSERT_FALSE(sample.empty());
  const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
  for (const QString& table :
       {QStringLiteral("ICRUSoft.dat"), QStringLiteral("AirMUtr.dat"), QStringLiteral("Mus.dat")})
    ASSERT_TRUE(QFile::copy(staged.filePath(table), QDir(work.path()).filePath(table)));
  // The sample as rows of fields: row 0 the comment, 1 N = 20, 2 distances,
  // 3 second values, 4 filter paths (mm), 5.. the 300 energy rows.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(sample);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 305u);

  const struct {
    const char* name;
    std::function<void(std::vector<std::vector<std::string>>&)> spoil;
    const char* result;
    const char* words;
  } cases[] = {
      {"negative centre fluence", [](auto& r) { r[5 + 99][1] = "-1.0E-03"; }, "x", "the spectrum weight is negative"},
      {"centre fluence beyond a 4-byte float", [](auto& r) { r[5 + 99][1] = "1.0E+39"; }, "x",
       "out of the range of a 4-byte number"},
      {"no centre fluence a 4-byte float can hold",
       [](auto& r) {
         for (int j = 5; j < 305; ++j) r[j][1] = r[j][1] == "0.00000E+00" ? r[j][1] : "1.0E-50";
       },
       "x", "the spectrum has no positive weight"},
      {"negative filtration", [](auto& r) { r[4][4] = "-5.0"; }, "x", "0 <= t < 100 cm"},
      {"filtration of 100 cm", [](auto& r) { r[4][21] = "1000.0"; }, "x", "0 <= t < 100 cm"},
      {"distance of 1000 cm", [](auto& r) { r[2][21] = "1000.0"; }, "x", "0 <= x < 1000 cm"},
      {"distance rounding up to 1000 cm", [](auto& r) { r[2][21] = "999.96"; }, "x", "0 <= x < 1000 cm"},
      // With the engine's tables beside it: weights beyond the float range.
      {"20 cm of filtration on the central ray only", [](auto& r) { r[4][1] = "200.0"; }, "x",
       "joken.dat: the filtration path is 0.6097 cm at 1 cm from the centre"},
      {"empty result name", [](auto&) {}, "", "the result file name is empty"},
      {"blank result name", [](auto&) {}, "   ", "the result file name is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spoiled = rows;
    c.spoil(spoiled);
    std::string text;
    for (const auto& fields : spoiled) {
      for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i];
      text += "\r\n";
    }
    QFile csv(QDir(work.path()).filePath(QStringLiteral("spoiled.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write(text.data(), qint64(text.size()));
    csv.close();
    QFile::remove(QDir(work.path()).filePath(QStringLiteral("joken.dat")));
    EXPECT_EQ(
        run(work.path(), std::string("'" JOKEN_TOOL_PATH "' spoiled.csv --result '") + c.result + "' > joken.log 2>&1"),
        1);
    const std::string log = fileText(work.filePath("joken.log"));
    EXPECT_NE(log.find(c.words), std::string::npos) << log;
    EXPECT_FALSE(QFileInfo::exists(work.filePath("joken.dat")));
  }
}

// The writer's command line as scripts give it: a refused one says why in one
// line followed by the usage, and writes nothing; --help writes nothing either.
TEST(EndToEnd, ARefusedCommandLineWritesNoConditions) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELTARO_WORK_DIR "/Sample-120kV.csv"), work.filePath("Sample-120kV.csv")));
  const struct {
    const char* arguments;
    int status;
    const char* words;  // the first line of what the tool says (its start, for the help)
  } cases[] = {
      {"", 1, "veltaro-joken: SPECTRUM.csv is required"},
      {"Sample-120kV.csv --histories", 1, "veltaro-joken: --histories needs a value"},
      {"Sample-120kV.csv --phantom 5", 1, "veltaro-joken: --phantom must be 1, 2, 3 or 4, not \"5\""},
      {"Sample-120kV.csv --bogus 3", 1, "veltaro-joken: unknown option --bogus"},
      {"Sample-120kV.csv other.csv", 1, "veltaro-joken: unexpected argument other.csv"},
      {"--help", 0, "Writes joken.dat into the current directory"},
      {"Sample-120kV.csv --result demo --help", 0, "Writes joken.dat into the current directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(work.path(), std::string("'" JOKEN_TOOL_PATH "' ") + c.arguments + " > joken.log 2>&1"), c.status);
    const std::string log = fileText(work.filePath("joken.log"));
    const std::string firstLine = log.substr(0, log.find('\n'));
    if (c.status != 0) {
      EXPECT_EQ(firstLine, c.words) << log;
      EXPECT_NE(log.find("\nusage: veltaro-joken SPECTRUM.csv"), std::string::npos) << log;
    } else {
      EXPECT_EQ(firstLine.rfind(c.words, 0), 0u) << log;
    }
    EXPECT_FALSE(QFileInfo::exists(work.filePath("joken.dat")));
  }
}

}  // namespace
