// veltaro-report on a voxel world's run (NAME.nrrd), written here with known
// values: the files it writes, the organ table, a companion that does not
// belong, a missing world description, the options it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "voxel_report_text.h"
#include "voxel_result_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string output;
};

Outcome report(const std::string& arguments) {
  const std::string command = std::string(REPORT_PATH) + " " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string textOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string pdfTextOf(const fs::path& pdf) {
  FILE* pipe = ::popen((std::string(PDFTOTEXT_PATH) + " '" + pdf.string() + "' - 2>&1").c_str(), "r");
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

class VoxelReport : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    dir = fs::temp_directory_path() / ("voxel_report_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
  fs::path dir;
};

}  // namespace

TEST_F(VoxelReport, WritesThePdfThePngAndTheOrganTable) {
  const VoxelFixture f = writeVoxelFixture(dir, "body");
  const Outcome o = report(quoted(f.dose));
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, "");
  for (const char* name : {"body-report.pdf", "body-report.png", "body-report-organs.csv"})
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
  EXPECT_EQ(
      textOf(dir / "body-report-organs.csv"),
      "id,organ,mass_g,percent_air_kerma,percent_air_kerma_sd,relative_sd_percent,ev_per_history,ev_per_history_sd\n"
      "1,Liver,144,20.5,0.25,1.22,0.5,0.01\n"
      "2,Lung,144,19.5,0.5,2.56,0.4,0.02\n");
  const std::string text = pdfTextOf(dir / "body-report.pdf");
  for (const char* expected : {"Dose report: body.nrrd (voxel world)", "Axial plane", "Coronal plane", "Sagittal plane",
                               "Liver", "Lung", "20.50", "0.25", "Histories: 1000; seed 7; estimator analog",
                               "fixture body", "match the record", "Hatched: no data"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The PNG is the page, 1600 pixels wide.
  const std::string png = textOf(dir / "body-report.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(VoxelReport, LeavesOutACompanionThatDoesNotBelongAndSaysSo) {
  const VoxelFixture f = writeVoxelFixture(dir, "body");
  // Another run's organ table in place of this one's.
  std::ofstream(f.organs, std::ios::trunc) << "id,organ,mass_g,ev_per_history,ev_per_history_sd,percent_air_kerma,"
                                              "percent_air_kerma_sd\n1,Liver,1,1,0.1,99,1\n";
  const Outcome o = report(quoted(f.dose) + " -o " + quoted(dir / "t.pdf"));
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output,
            "veltaro-report: body-organs.csv not shown: it belongs to another run (its digest is not in "
            "body.run.json).\n");
  EXPECT_EQ(
      textOf(dir / "t-organs.csv"),
      "id,organ,mass_g,percent_air_kerma,percent_air_kerma_sd,relative_sd_percent,ev_per_history,ev_per_history_sd\n");
  const std::string text = pdfTextOf(dir / "t.pdf");
  EXPECT_NE(text.find("body-organs.csv not shown"), std::string::npos) << text;
  EXPECT_EQ(text.find("99"), std::string::npos);
}

TEST_F(VoxelReport, WithoutTheWorldDescriptionTheDoseIsStillReported) {
  const VoxelFixture f = writeVoxelFixture(dir, "body");
  fs::remove(f.world);
  const Outcome o = report(quoted(f.dose));
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_NE(
      o.output.find("Anatomy and organs not shown: the voxel world world.json, named in body.run.json, is not found"),
      std::string::npos)
      << o.output;
  const std::string text = pdfTextOf(dir / "body-report.pdf");
  EXPECT_NE(text.find("No dose-volume histogram"), std::string::npos) << text;
  // The organ table still comes from NAME-organs.csv, which belongs.
  EXPECT_NE(textOf(dir / "body-report-organs.csv").find("Liver"), std::string::npos);
}

TEST_F(VoxelReport, WithoutARecordNothingBesideTheDoseIsUsed) {
  const VoxelFixture f = writeVoxelFixture(dir, "body", {.record = false});
  const Outcome o = report(quoted(f.dose));
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_NE(o.output.find("body-sd.nrrd not used: there is no run record body.run.json"), std::string::npos)
      << o.output;
  EXPECT_NE(pdfTextOf(dir / "body-report.pdf").find("the run's conditions are unknown"), std::string::npos);
}

TEST_F(VoxelReport, RefusesWhatItCannotDo) {
  const VoxelFixture f = writeVoxelFixture(dir, "body");
  for (const std::string& option :
       {std::string("--npy"), std::string("--air-kerma 10"), "--compare " + quoted(f.dose)}) {
    const Outcome o = report(quoted(f.dose) + " " + option);
    EXPECT_EQ(o.status, 1) << option << o.output;
    EXPECT_NE(o.output.find("not available for a voxel world's result"), std::string::npos) << o.output;
  }
  // An output that is an input is refused.
  const Outcome clash = report(quoted(f.dose) + " -o " + quoted(dir / "body"));
  EXPECT_EQ(clash.status, 1) << clash.output;
  EXPECT_NE(clash.output.find("is an input of this report"), std::string::npos) << clash.output;
  // A dose volume that is not there.
  const Outcome missing = report(quoted(dir / "none.nrrd"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("none.nrrd: no such file"), std::string::npos) << missing.output;
  EXPECT_FALSE(fs::exists(dir / "none-report.pdf"));
}

TEST(VoxelReportText, OrganCells) {
  const OrganRow row{3, "Bone, cortical", 12.345, 1, 0.1, 45.678, 0.0123};
  EXPECT_EQ(organTableCells(row), (std::vector<std::string>{"Bone, cortical", "12.3", "45.678", "0.012", "0.03"}));
  EXPECT_EQ(voxelOrgansCsv({row}).substr(voxelOrgansCsv({}).size()),
            "3,\"Bone, cortical\",12.345,45.678,0.0123,0.0269,1,0.1\n");
}
