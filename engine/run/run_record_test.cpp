#include "run_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "parallel_driver.h"
#include "result_set.h"

namespace {

TEST(RunRecord, FilesBesideTheResultReplaceItsEndingOrAppend) {
  struct Case {
    const char* result;
    const char* sd3;
    const char* record;
  } cases[] = {
      {"demo.dos3", "demo.sd3", "demo.run.json"},           {"demo", "demo.sd3", "demo.run.json"},
      {"demo.DOS3", "demo.DOS3.sd3", "demo.DOS3.run.json"}, {".dos3", ".dos3.sd3", ".dos3.run.json"},
      {"a.dos3.dos3", "a.dos3.sd3", "a.dos3.run.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(besideResult(c.result, ".sd3"), c.sd3) << c.result;
    EXPECT_EQ(besideResult(c.result, ".run.json"), c.record) << c.result;
  }
}

TEST(RunRecord, HoldsWhatReproducesTheRun) {
  RunRecord r;
  r.options.seed = 42;
  r.options.threads = 0;
  r.arguments = {"--seed", "42", "--threads", "0"};
  r.threads = 2, r.processes = 3, r.batches = 64;
  r.historiesRequested = 1e6, r.historiesRun = 999000;
  r.start = isoTime(0), r.finish = isoTime(86399);
  r.wallSeconds = 2.0, r.cpuSeconds = 3.5;
  r.inputs = {{"joken.dat", std::string(64, 'a')}};
  const auto j = nlohmann::json::parse(formatRunRecord(r));
  EXPECT_EQ(j["seed"], 42);
  EXPECT_EQ(j["options"]["threads"], 0);
  EXPECT_EQ(j["threads"], 2);
  EXPECT_EQ(j["mpi_processes"], 3);
  EXPECT_EQ(j["histories"]["run"], 999000);
  EXPECT_EQ(j["histories_per_second"], 499500.0);
  EXPECT_EQ(j["start"], "1970-01-01T00:00:00Z");
  EXPECT_EQ(j["finish"], "1970-01-01T23:59:59Z");
  EXPECT_EQ(j["inputs"][0]["file"], "joken.dat");
  EXPECT_EQ(j["estimator"], "track-length");
  EXPECT_TRUE(j["regions"].is_array());
  EXPECT_EQ(j["options"]["field"], "arc") << "the field's reading is named, the default too";
  r.options.field = "rectangle";
  EXPECT_EQ(nlohmann::json::parse(formatRunRecord(r))["options"]["field"], "rectangle");
}

// A run with a target says what it aimed at, by which measure, where it got
// and what ended it; a parallel run without one says null, the exact mode
// nothing.
TEST(RunRecord, TargetUncertaintyAndWhatEndedTheRun) {
  struct Case {
    const char* name;
    bool parallel;
    std::optional<TargetOutcome> target;
    const char* endedBy;  // nullptr: no object
  } cases[] = {
      {"reached", true, TargetOutcome{1.0, 0.97, true}, "target"},
      {"stopped at the history count", true, TargetOutcome{0.1, 0.42, false}, "history_count"},
      {"parallel without a target", true, std::nullopt, nullptr},
      {"exact mode", false, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    RunRecord r;
    r.parallel = c.parallel;
    r.target = c.target;
    if (c.target) r.options.targetUncertainty = c.target->percent;
    const auto j = nlohmann::json::parse(formatRunRecord(r));
    if (!c.parallel) {
      EXPECT_FALSE(j.contains("target_uncertainty")) << c.name;
      continue;
    }
    ASSERT_TRUE(j.contains("target_uncertainty")) << c.name;
    const auto& t = j["target_uncertainty"];
    if (!c.endedBy) {
      EXPECT_TRUE(t.is_null()) << c.name;
      EXPECT_TRUE(j["options"]["target_uncertainty"].is_null()) << c.name;
      continue;
    }
    EXPECT_EQ(t["percent"], c.target->percent) << c.name;
    EXPECT_EQ(t["reached"], c.target->reached) << c.name;
    EXPECT_EQ(t["ended_by"], c.endedBy) << c.name;
    EXPECT_EQ(t["measure"], "mean relative 1-sigma of the total dose over the centre region's cells") << c.name;
    EXPECT_EQ(j["options"]["target_uncertainty"], c.target->percent) << c.name;
  }
}

TEST(Progress, PerCentRateAndTimeLeft) {
  EXPECT_EQ(progressReport(250000, 1000000, 2.0), "   25.0 %    1.25E+05 histories/s   0:00:06 left");
  EXPECT_EQ(progressReport(0, 1000000, 0.0), "    0.0 %");
  EXPECT_TRUE(progressReport(1, 100000000, 1.0).ends_with(" 27777:46:39 left"));
  EXPECT_GE(workerThreads(0), 1);
  EXPECT_EQ(workerThreads(3), 3);
}

}  // namespace
