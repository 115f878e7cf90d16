// The real Morvek in its parallel mode with --phantom: the chest phantoms'
// descriptions give the built-in phantoms' result files byte for byte, a
// described cylinder runs, and the option is refused where it has no meaning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "interactions.h"
#include "result_layout.h"
#include "test_fixtures.h"

namespace {

const auto run = &fixtures::runInDirectory;
const std::string kMorvek = "timeout 120 '" MORVEK_PATH "' --yes --threads 2 --seed 7";

void copyShipped(const fixtures::TempDir& dir, const std::string& name) {
  std::filesystem::copy_file(std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / name, dir / name,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

TEST(MorvekPhantom, ChestDescriptionsGiveTheBuiltInResultsByteForByte) {
  const char* descriptions[] = {"Chest-Adult.json", "Chest-10.json", "Chest-5.json", "Chest-1.json"};
  for (const char* estimator : {"track-length", "analog"}) {
    for (int code = 1; code <= 4; ++code) {
      SCOPED_TRACE(std::string(descriptions[code - 1]) + ", " + estimator);
      fixtures::TempDir dir;
      // The test's own tables and maps: the description names them by the
      // same file names, from its own directory.
      fixtures::writeInputSet(dir.path(), {.phantomCode = code, .historyCount = 6000});
      copyShipped(dir, descriptions[code - 1]);
      const std::string options = std::string(" --estimator ") + estimator;
      const fixtures::ShellOutcome builtIn = run(dir, kMorvek + options + " && mkdir a && mv test.* a/");
      ASSERT_EQ(builtIn.status, 0) << builtIn.err;
      const fixtures::ShellOutcome described = run(dir, kMorvek + options + " --phantom " + descriptions[code - 1]);
      ASSERT_EQ(described.status, 0) << described.err;
      for (const char* ending : {".dos3", ".sd3", ".sdt3"}) {
        const std::string a = fixtures::readBytes(dir / ("a/test" + std::string(ending)));
        const std::string b = fixtures::readBytes(dir / ("test" + std::string(ending)));
        ASSERT_FALSE(a.empty()) << ending;
        EXPECT_TRUE(a == b) << ending << " differs";
      }
      const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
      EXPECT_EQ(record["options"]["phantom"], descriptions[code - 1]);
      EXPECT_EQ(record["inputs"][0]["file"], descriptions[code - 1]);
      EXPECT_EQ(record["inputs"].size(), 6u) << record["inputs"];
    }
  }
}

TEST(MorvekPhantom, DescribedCylinderRunsAndScoresInsideThePmma) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 6000});
  for (const char* name : {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"}) copyShipped(dir, name);
  const fixtures::ShellOutcome o = run(dir, kMorvek + " --phantom CTDI-Head.json");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string dose = fixtures::readBytes(dir / "test.dos3");
  ASSERT_EQ(dose.size(), kResultFileBytes);
  EXPECT_NE(dose.substr(74).find_first_of("123456789"), std::string::npos) << "some dose scored";
}

TEST(MorvekPhantom, RefusalsNameTheirReason) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path());
  fixtures::writeLines(dir / "bad.json", {"{", "  \"phantom_description\": 1,", "  \"name\": 3"});
  // Named pipes are refused, not opened: opening one would wait for a writer.
  ASSERT_EQ(mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  for (const char* name : {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"}) copyShipped(dir, name);
  struct Case {
    const char* arguments;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {" --phantom Chest-Adult.json", 1, "--phantom needs the parallel mode"},
      {" --threads 1 --phantom missing.json", 1, "missing.json: cannot be opened"},
      {" --threads 1 --phantom bad.json", 1, "bad.json, line 3: not valid JSON"},
      {" --threads 1 --phantom pipe.json", 1, "pipe.json: cannot be opened: it is a named pipe"},
      {" --threads 1 --spectrum pipe.csv", 1, "pipe.csv: cannot be opened: it is a named pipe"},
      {" --primary quadrature", 1, "--primary needs the parallel mode"},
  };
  for (const Case& c : cases) {
    const fixtures::ShellOutcome o = run(dir, "timeout 60 '" MORVEK_PATH "' --yes" + std::string(c.arguments));
    EXPECT_EQ(o.status, c.status) << c.arguments;
    EXPECT_NE(o.err.find(c.text), std::string::npos) << c.arguments << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3")) << c.arguments;
  }
}

// A box standing in air: the same random numbers, every photon's weight and
// every reference ray attenuated by the air on its way. The air kerma per
// history falls by the transmission over the focus distance exactly (one
// energy, computed reference); the dose by the transmission to the box,
// between that over the focus distance and that to the box's nearest corner.
TEST(MorvekPhantom, AirAroundTheBoxAttenuatesTheBeamOnItsWay) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 6000});
  for (const char* name : {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"}) copyShipped(dir, name);
  std::string text = fixtures::readBytes(dir / "CTDI-Head.json");
  const size_t at = text.find("\"air_around\": true");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 18, "\"air_around\": false");
  fixtures::writeLines(dir / "vacuum.json", {text});
  const std::string options = " --energy 60 --reference quadrature";
  const fixtures::ShellOutcome inAir =
      run(dir, kMorvek + options + " --phantom CTDI-Head.json && mkdir a && mv test.* a/");
  ASSERT_EQ(inAir.status, 0) << inAir.err;
  const fixtures::ShellOutcome inVacuum = run(dir, kMorvek + options + " --phantom vacuum.json");
  ASSERT_EQ(inVacuum.status, 0) << inVacuum.err;
  const auto air = nlohmann::json::parse(fixtures::readBytes(dir / "a/test.run.json"));
  const auto vacuum = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));

  auto tables = std::make_unique<InteractionTables>();
  loadCrossSectionFile(*tables, (dir / "PMMA.dat").string());
  const double mu = interactionData(*tables, 60.0f).total * 0.001205;  // 1/cm
  const double kermaRatio = air["air_kerma_per_history"]["kev_per_g"].get<double>() /
                            vacuum["air_kerma_per_history"]["kev_per_g"].get<double>();
  EXPECT_NEAR(kermaRatio, std::exp(-mu * 60.0), 1e-6);
  // Energy per history: the relative dose times the kerma per history.
  const double energyRatio =
      air["regions"][0]["total"].get<double>() / vacuum["regions"][0]["total"].get<double>() * kermaRatio;
  EXPECT_GT(energyRatio, std::exp(-mu * 60.0));
  EXPECT_LT(energyRatio, std::exp(-mu * (60.0 - 8.0 * std::sqrt(2.0))));
}
