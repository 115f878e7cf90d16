#include "validate_case.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "run_conditions.h"
#include "test_fixtures.h"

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
  fixtures::TempDir dir;
  const std::string base = "timeout 200 '" VALIDATE_PATH "'";
  const std::string tool = base + " tg195-4.2";
  const fixtures::ShellOutcome run =
      fixtures::runInDirectory(dir, tool + " --energy 56.4 --collimation 10 --histories 2e5 --threads 2 -o short");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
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
  const fixtures::ShellOutcome unknown =
      fixtures::runInDirectory(dir, base + " tg195-4.3 --collimation 10 --energy 56.4");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown case \"tg195-4.3\""), std::string::npos) << unknown.err;
  for (const auto& r : refusals) {
    const fixtures::ShellOutcome refused = fixtures::runInDirectory(dir, tool + r.arguments);
    EXPECT_EQ(refused.status, 1) << r.arguments;
    EXPECT_NE(refused.err.find(r.says), std::string::npos) << r.arguments << ": " << refused.err;
  }
}
