#include "validate_case.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const std::string csv = caseCsv(figures, "rectangle");
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "volume,ev_per_history,ev_per_history_sd,field");
  EXPECT_NE(csv.find("\ncentre,"), std::string::npos);
  EXPECT_NE(csv.find(",rectangle\nperiphery,"), std::string::npos) << csv;

  record.airKermaPerHistory.reset();
  EXPECT_THROW(caseFigures(record, 1.19), std::runtime_error);
}

// The engine runs the case with the task group's reading of the field unless
// told otherwise.
TEST(ValidateCase, EngineArgumentsNameTheField) {
  const CaseBeam beam{56.4, ""};
  auto fieldOf = [](const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--field") return args[i + 1];
    return std::string("(none)");
  };
  EXPECT_EQ(fieldOf(caseEngineArguments(0, 1, "d.json", beam)), "rectangle");
  EXPECT_EQ(fieldOf(caseEngineArguments(0, 1, "d.json", beam, "arc")), "arc");
}

// The tool end to end on short runs of both readings of the field: the CSV's
// rows name it, as does the console; the engine's record too.
TEST(ValidateTool, ShortRunWritesTheFiguresAndBadRequestsAreRefused) {
  fixtures::TempDir dir;
  const std::string base = "timeout 200 '" VALIDATE_PATH "'";
  const std::string tool = base + " tg195-4.2";
  for (const std::string field : {"rectangle", "arc"}) {
    const std::string option = field == "arc" ? " --field arc" : "";
    const fixtures::ShellOutcome run = fixtures::runInDirectory(
        dir, tool + " --energy 56.4 --collimation 10 --histories 2e5 --threads 2 -o " + field + option);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Field: " + field + " ("), std::string::npos) << run.out;
    std::ifstream csv(dir / (field + ".csv"));
    std::string header, centre, periphery;
    std::getline(csv, header);
    std::getline(csv, centre);
    std::getline(csv, periphery);
    EXPECT_EQ(header, "volume,ev_per_history,ev_per_history_sd,field");
    EXPECT_EQ(centre.rfind("centre,", 0), 0u) << centre;
    EXPECT_TRUE(centre.ends_with("," + field)) << centre;
    EXPECT_EQ(periphery.rfind("periphery,", 0), 0u) << periphery;
    const std::string record = fixtures::readBytes(dir / (field + ".run") / "tg195.run.json");
    EXPECT_NE(record.find("\"field\": \"" + field + "\""), std::string::npos);
  }

  // An output that is one of the inputs, by whatever name: a hard link to
  // the spectrum named as the CSV. Nothing is written, the table unchanged.
  fixtures::writeLines(dir / "beam.csv", {"energy,fluence", "56.0,1"});
  const std::string before = fixtures::readBytes(dir / "beam.csv");
  std::filesystem::create_hard_link(dir / "beam.csv", dir / "linked.csv");

  const struct {
    const char* arguments;
    const char* says;
  } refusals[] = {
      {" --collimation 10", "give the beam"},
      {" --collimation 10 --energy 56.4 --spectrum s.csv", "excludes"},
      {" --collimation 0 --energy 56.4", "--collimation needs"},
      {" --collimation 10 --energy 200", "--energy needs"},
      {" --collimation 10 --spectrum missing.csv", "missing.csv: cannot be opened"},
      {" --collimation 10 --energy 56.4 --seed -1", "--seed needs a whole number from 0 to 18446744073709551615"},
      {" --collimation 10 --energy 56.4 --seed 1.5", "--seed needs a whole number"},
      {" --collimation 10 --energy 56.4 --field square", "square"},
      {" --collimation 10 --spectrum beam.csv -o beam", "is the spectrum"},
      {" --collimation 10 --spectrum beam.csv -o linked", "is the spectrum"},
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
  EXPECT_EQ(fixtures::readBytes(dir / "beam.csv"), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "beam.run"));
  EXPECT_FALSE(std::filesystem::exists(dir / "linked.run"));
}

// Ended by a signal while its engine runs, the tool ends the engine with it
// (the engine's process is gone once the tool has ended) and leaves no
// result set, temporaries or figures of the interrupted run.
TEST(ValidateTool, ASignalEndsTheEngineWithTheTool) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    fixtures::TempDir dir;
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      if (chdir(dir.str().c_str()) != 0) _exit(126);
      if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
      execl(VALIDATE_PATH, VALIDATE_PATH, "tg195-4.2", "--energy", "56.4", "--collimation", "10", "--histories",
            "1e10", "--threads", "1", "-o", "long", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the engine has started its batches.
    pid_t engine = 0;
    for (int tries = 0; tries < 600 && engine == 0; ++tries) {
      usleep(100000);
      if (fixtures::readBytes(dir / "out.txt").find("Start time") == std::string::npos) continue;
      std::ifstream children("/proc/" + std::to_string(tool) + "/task/" + std::to_string(tool) + "/children");
      children >> engine;
    }
    ASSERT_GT(engine, 0) << "the engine did not start: " << fixtures::readBytes(dir / "err.txt");
    ASSERT_EQ(kill(tool, signal), 0);
    int status = 0;
    pid_t waited = 0;
    for (int tries = 0; tries < 300 && (waited = waitpid(tool, &status, WNOHANG)) == 0; ++tries) usleep(100000);
    if (waited == 0) {
      kill(tool, SIGKILL);
      kill(engine, SIGKILL);
      waitpid(tool, &status, 0);
      FAIL() << "the tool did not end after signal " << signal;
    }
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(fixtures::readBytes(dir / "err.txt").find("stopped by signal"), std::string::npos);
    EXPECT_NE(kill(engine, 0), 0) << "the engine still runs after signal " << signal;
    EXPECT_FALSE(std::filesystem::exists(dir / "long.csv"));
    // The case's conditions and table stay, as does the engine's lock file (every run leaves it).
    for (const auto& entry : std::filesystem::directory_iterator(dir / "long.run")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "joken.dat" || name == "Mus.dat" || name == ".tg195.dos3.lock") << name;
    }
  }
}
