#include "validate_case.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "run_conditions.h"

namespace {

std::string shell(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

}  // namespace

// The case's joken.dat is one the engine reads, with the case's geometry and
// no filtration.
TEST(ValidateCase, ConditionsHoldTheCaseGeometry) {
  for (const double mm : {10.0, 80.0}) {
    const std::string text = formatJokenFile(caseConditions(mm, 2e7));
    ASSERT_EQ(conditionsProblem(text), "") << mm;
    auto c = std::make_unique<RunConditions>();
    readRunConditionsText(*c, text);
    EXPECT_FLOAT_EQ(c->focusDistance, 60.0f);
    EXPECT_NEAR(c->fanAngle, 2 * std::atan(16.0 / 60.0), 1e-6) << "the fan just covers the cylinder";
    EXPECT_NEAR(c->coneHalfAngle, std::atan(mm / 20.0 / 60.0), 1e-6) << mm;
    EXPECT_EQ(c->historyCount, 2e7f);
    // No filtration anywhere in the fan: every profile row has path 0 and
    // the profile reaches beyond the fan's edge at 16 cm.
    for (int row = 0; row <= c->profileLastIndex + 2; ++row) EXPECT_EQ(c->profileThickness[row], 0.0f) << row;
    EXPECT_GT(c->profilePosition[c->profileLastIndex + 2], 16.0f);
  }
}

// The shipped cylinder's regions are the case's volumes; a description whose
// regions are not is refused by name.
TEST(ValidateCase, ShippedDescriptionHoldsTheCaseVolumes) {
  PhantomDescription d = readPhantomDescription(VELTARO_SOURCE_DIR "/data/PMMA-Cylinder-32cm.json");
  EXPECT_EQ(caseDescriptionProblem(d), "");
  EXPECT_FLOAT_EQ(d.materials[0].density, 1.19f);
  d.regionDiscs[2]->x = 14.0;
  EXPECT_NE(caseDescriptionProblem(d).find("lateral region"), std::string::npos);
  d.regionDiscs[0].reset();
  EXPECT_NE(caseDescriptionProblem(d).find("centre region"), std::string::npos);
}

// Dose relative to the air kerma, times the kerma per history and the
// volume's mass: 1 x 1 keV/g x 1.19 g/cm^3 x (pi/4 x 10 cm^3) = 9.346 keV.
TEST(ValidateCase, FiguresAreEnergyPerHistoryInTheVolumes) {
  RecordContent record;
  RegionTable table;
  table[std::size_t(Region::Centre)].total = {1.0, 0.01};
  table[std::size_t(Region::Lateral)].total = {3.0, 0.06};
  record.regions = table;
  record.airKermaPerHistory = 1.0;
  const std::vector<VolumeFigure> figures = caseFigures(record, 1.19);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_NEAR(figures[0].evPerHistory, 1000 * 1.19 * M_PI / 4 * 10, 1e-9);
  EXPECT_NEAR(figures[1].sd / figures[1].evPerHistory, 0.02, 1e-12);
  EXPECT_EQ(caseCsv(figures).substr(0, caseCsv(figures).find('\n')), "volume,ev_per_history,ev_per_history_sd");

  record.airKermaPerHistory.reset();
  EXPECT_THROW(caseFigures(record, 1.19), std::runtime_error);
}

// The tool end to end on a short run: the CSV's rows, and refusals with one line.
TEST(ValidateTool, ShortRunWritesTheFiguresAndBadRequestsAreRefused) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("validate-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string base = "cd '" + dir.string() + "' && timeout 200 '" VALIDATE_PATH "'";
  const std::string tool = base + " tg195-4.2";
  int status = -1;
  const std::string out = shell(tool + " --energy 56.4 --collimation 10 --histories 2e5 --threads 2 -o short", status);
  ASSERT_EQ(status, 0) << out;
  std::ifstream csv(dir / "short.csv");
  std::string header, centre, periphery;
  std::getline(csv, header);
  std::getline(csv, centre);
  std::getline(csv, periphery);
  EXPECT_EQ(header, "volume,ev_per_history,ev_per_history_sd");
  EXPECT_EQ(centre.rfind("centre,", 0), 0u) << centre;
  EXPECT_EQ(periphery.rfind("periphery,", 0), 0u) << periphery;
  EXPECT_TRUE(std::filesystem::exists(dir / "short.run" / "tg195.run.json"));

  const struct {
    const char* arguments;
    const char* says;
  } refusals[] = {
      {" --collimation 10", "give the beam"},
      {" --collimation 10 --energy 56.4 --spectrum s.csv", "excludes"},
      {" --collimation 0 --energy 56.4", "--collimation needs"},
      {" --collimation 10 --energy 200", "--energy needs"},
      {" --collimation 10 --spectrum missing.csv", "missing.csv: cannot be opened"},
  };
  const std::string unknown = shell(base + " tg195-4.3 --collimation 10 --energy 56.4", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(unknown.find("unknown case \"tg195-4.3\""), std::string::npos) << unknown;
  for (const auto& r : refusals) {
    const std::string text = shell(tool + r.arguments, status);
    EXPECT_EQ(status, 1) << r.arguments;
    EXPECT_NE(text.find(r.says), std::string::npos) << r.arguments << ": " << text;
  }
  std::filesystem::remove_all(dir);
}
