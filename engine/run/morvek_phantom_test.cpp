// The real Morvek in its parallel mode with --phantom: the chest phantoms'
// descriptions give the built-in phantoms' result files byte for byte, a
// described cylinder runs, and the option is refused where it has no meaning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// The test's input set for a short run (6000 histories) and the shipped files
// `shipped` that a described phantom names.
void writeDescribedInputs(const fixtures::TempDir& dir, std::initializer_list<const char*> shipped) {
  fixtures::writeInputSet(dir.path(), {.historyCount = 6000});
  for (const char* name : shipped) copyShipped(dir, name);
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
      // The descriptions ask for the chest boxes: the same region table.
      const auto builtInRecord = nlohmann::json::parse(fixtures::readBytes(dir / "a/test.run.json"));
      EXPECT_EQ(record["regions"], builtInRecord["regions"]);
      EXPECT_EQ(record["regions"].size(), 6u);
    }
  }
}

TEST(MorvekPhantom, DescribedCylinderRunsAndScoresInsideThePmma) {
  fixtures::TempDir dir;
  writeDescribedInputs(dir, {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"});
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
  writeDescribedInputs(dir, {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"});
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

namespace {

nlohmann::json shippedJson(const std::string& name) {
  return nlohmann::json::parse(fixtures::readBytes(std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / name));
}

std::vector<std::string> regionNames(const nlohmann::json& record) {
  std::vector<std::string> names;
  for (const auto& row : record["regions"]) names.push_back(row["region"]);
  return names;
}

}  // namespace

// The record has a row for every region the phantom has and no other: the
// body phantom's two discs weigh 1/3 and 2/3, a PMMA phantom has no lung,
// and a description without regions has none of the chest phantoms' boxes.
// A map that is not its own mirror image runs, and says so.
TEST(MorvekPhantom, RecordsOnlyTheRegionsThePhantomHasAndItsAsymmetry) {
  fixtures::TempDir dir;
  writeDescribedInputs(dir, {"CTDI-Body.json", "PMMA.dat", "AirMUtr.dat"});
  const fixtures::ShellOutcome body = run(dir, kMorvek + " --phantom CTDI-Body.json && mkdir a && mv test.* a/");
  ASSERT_EQ(body.status, 0) << body.err;
  EXPECT_EQ(body.err.find("mirror-symmetric"), std::string::npos) << body.err;
  const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "a/test.run.json"));
  EXPECT_EQ(regionNames(record), (std::vector<std::string>{"centre", "lateral", "weighted", "soft_tissue"}));
  const auto& rows = record["regions"];
  EXPECT_EQ(rows[2]["weighting"], nlohmann::json::parse(R"({"centre": 0.3333333333333333, "lateral": 0.6666666666666666})"));
  EXPECT_NEAR(rows[2]["total"].get<double>(),
              rows[0]["total"].get<double>() / 3 + 2 * rows[1]["total"].get<double>() / 3, 1e-12);
  EXPECT_EQ(record["phantom_asymmetry"], nlohmann::json::parse(R"({"left_right_cells": 0, "top_bottom_cells": 0})"));

  // Air on the left, soft tissue on the right, from the test's own tables.
  nlohmann::json d = shippedJson("Chest-Adult.json");
  d["box"] = {{"width", 4.0}, {"depth", 2.0}, {"length", 20.0}};
  d["columns"] = nlohmann::json::parse("[[4, 1.0]]");
  d["rows"] = nlohmann::json::parse("[[10, 0.2]]");
  d["map"] = {{"file", "half.dat"}};
  d.erase("regions");
  fixtures::writeLines(dir / "half.json", {d.dump(1)});
  fixtures::writeLines(dir / "half.dat", std::vector<std::string>(10, "3311"));
  const fixtures::ShellOutcome half = run(dir, kMorvek + " --phantom half.json");
  ASSERT_EQ(half.status, 0) << half.err;
  EXPECT_NE(half.err.find("Morvek: note: the phantom is not mirror-symmetric left to right (40 cells of its map "
                          "differ from their mirror image x -> -x); the dose is folded"),
            std::string::npos)
      << half.err;
  const auto halfRecord = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(halfRecord["phantom_asymmetry"]["left_right_cells"], 40);
  EXPECT_EQ(halfRecord["phantom_asymmetry"]["top_bottom_cells"], 0);
  EXPECT_EQ(regionNames(halfRecord), (std::vector<std::string>{"soft_tissue"}));
}

// Descriptions the model cannot hold are refused before the run, naming the
// description and what is wrong.
TEST(MorvekPhantom, RefusesWhatTheModelCannotHold) {
  fixtures::TempDir dir;
  writeDescribedInputs(dir, {"PMMA.dat", "AirMUtr.dat"});
  const nlohmann::json head = shippedJson("CTDI-Head.json");
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"slabs", [](nlohmann::json& d) { d["slabs"][0]["thickness"] = 1.5; d["slabs"][2]["thickness"] = 3.5; },
       "slab 3: the thickness (3.5 cm) must equal slab 1's (1.5 cm)"},
      {"slab material", [](nlohmann::json& d) { d["slabs"][2]["codes"]["1"] = "air"; },
       "slab 3: code 1 must be \"PMMA\" as in slab 1 (it is \"air\")"},
      {"wide box",
       [](nlohmann::json& d) {
         d["box"]["width"] = 100.0;
         d["box"]["depth"] = 100.0;
         d["columns"] = nlohmann::json::parse("[[100, 1.0]]");
         d["rows"] = nlohmann::json::parse("[[100, 1.0]]");
       },
       "the focus of rotation part 4"},
      {"disc on air", [](nlohmann::json& d) { d["regions"]["lateral"] = {{"x", 7.4}, {"y", 7.4}, {"diameter", 1.0}}; },
       "the lateral region covers no dose cell"},
      {"tiny disc", [](nlohmann::json& d) { d["regions"]["centre"]["diameter"] = 0.001; },
       "the centre region covers no dose cell"},
      {"chest box on air",
       [](nlohmann::json& d) {
         d["box"]["width"] = 30.0;
         d["columns"] = nlohmann::json::parse("[[100, 0.3]]");
         d["regions"] = "chest boxes";
       },
       "the lateral region covers no dose cell"},
      {"density", [](nlohmann::json& d) { d["materials"][0]["density"] = 1e-50; },
       "must be a number from 1e-06 to 30"},
  };
  for (const Case& c : cases) {
    nlohmann::json d = head;
    c.change(d);
    fixtures::writeLines(dir / "bad.json", {d.dump(1)});
    const fixtures::ShellOutcome o = run(dir, kMorvek + " --phantom bad.json");
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_NE(o.err.find("bad.json"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.text), std::string::npos) << c.name << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3")) << c.name;
  }
}
