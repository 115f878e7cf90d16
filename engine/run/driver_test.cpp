#include "driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <vector>

#include "test_fixtures.h"

namespace {

using fixtures::Lines;

// Standard input that runs an action before it delivers each line; after the
// last line it is at its end.
class ScriptedInput : public std::streambuf {
 public:
  explicit ScriptedInput(std::vector<std::function<void()>> beforeLine) : actions_(std::move(beforeLine)) {}
  int requests() const { return next_; }

 protected:
  int_type underflow() override {
    if (next_ >= static_cast<int>(actions_.size())) return traits_type::eof();
    if (actions_[next_]) actions_[next_]();
    ++next_;
    setg(newline_, newline_, newline_ + 1);
    return traits_type::to_int_type('\n');
  }

 private:
  std::vector<std::function<void()>> actions_;
  int next_ = 0;
  char newline_[1] = {'\n'};
};

struct Call {
  int part, bin;
  int64_t histories;
  bool operator==(const Call&) const = default;
};

// One engine run in a fixture directory with a scripted clock and input.
struct DriverRun {
  fixtures::TempDir dir;
  std::unique_ptr<RunState> run = std::make_unique<RunState>();
  std::ostringstream out, err;
  std::vector<TimeOfDay> times{{9, 5, 3}, {23, 59, 59}};
  std::vector<Call> calls;
  std::function<void(RunState&)> step = [](RunState&) {};

  explicit DriverRun(const Lines& joken = fixtures::jokenLines()) {
    fixtures::writeInputSet(dir.path());
    fixtures::writeLines(dir / "joken.dat", joken);
  }
  int start(std::istream& in) {
    size_t tick = 0;
    EngineIo io{.in = in,
                .out = out,
                .err = err,
                .clock = [&] { return times[std::min(tick++, times.size() - 1)]; },
                .directory = dir.str(),
                .simulate =
                    [&](RunState& state, int part, int bin, int64_t histories) {
                      calls.push_back({part, bin, histories});
                      step(state);
                    }};
    return runEngine(*run, io);
  }
  int start() {
    std::istringstream none;
    return start(none);
  }
};

// A spectrum with weights only in the given bins.
Lines jokenWithWeights(const std::vector<std::pair<int, const char*>>& weights,
                       const char* historyCount = "9.000E+03") {
  Lines lines = fixtures::jokenLines();
  lines[7] = historyCount;
  for (int bin = 1; bin <= 300; ++bin) lines[11 + bin] = "0000.5  0.000E+00";
  for (const auto& [bin, weight] : weights) lines[11 + bin] = std::string("0000.5  ") + weight;
  return lines;
}

TEST(Driver, ConsoleDialogueOfARun) {
  DriverRun d(jokenWithWeights({{5, "1.0"}, {10, "2.0"}, {11, "1.0"}}));
  d.step = [](RunState& state) {
    state.dose.at(1, 1, 1, 1) += 1.0f;
    state.air.kerma += 0.001f;
  };
  std::string expected =
      " \n <<< Monte Carlo Simulation >>>\n \n  ---  Push Enter key to start  ---\n"
      " Start time = 9: 5: 3\n \n";
  for (int part = 1; part <= 9; ++part)
    for (int bin = 10; bin <= 12; ++bin)
      expected += "(" + std::to_string(part) + "/9)    " + std::to_string(bin) + "/ 12\n";
  expected +=
      " \n Start time = 9: 5: 3\n \n Finish time =23:59:59\n \n  -- Simulation results are saved --\n"
      "       to test.dos3                     \n \n  --- Push Enter key for finish  ---\n \n"
      "Stop - Program terminated.\n";
  ScriptedInput script({nullptr, nullptr});
  std::istream in(&script);
  EXPECT_EQ(d.start(in), kExitNormal);
  EXPECT_EQ(d.out.str(), expected);
  EXPECT_EQ(d.err.str(), "");
  EXPECT_EQ(script.requests(), 2);

  // Bin 5 is never simulated; bins 10 and 11 get their share of 9000 / 9; bin 12 has no weight.
  std::vector<Call> expectedCalls;
  for (int part = 1; part <= 9; ++part) {
    expectedCalls.push_back({part, 10, 500});
    expectedCalls.push_back({part, 11, 250});
  }
  EXPECT_EQ(d.calls, expectedCalls);
  const std::string file = fixtures::readBytes(d.dir / "test.dos3");
  EXPECT_EQ(file.size(), 6344874u);
  EXPECT_EQ(file.substr(74, 18), " .250E+05 .000E+00");  // 18 / (8 * 0.018) / 0.005
}

TEST(Driver, HistoriesOfABinAreTruncatedShares) {
  const struct {
    float weight, count;
    int64_t histories;
  } cases[] = {{0.5f, 9000.0f, 500},
               {0.25f, 10.0f, 0},
               {1.0f, 9.0f, 1},
               {1.0f, 8.0f, 0},
               {0.3f, 1e8f, 3333333},
               {0.0f, 1e8f, 0},
               {1.0f, 1e18f, static_cast<int64_t>(1e18f / 9.0f)}};
  for (const auto& c : cases) {
    auto conditions = std::make_unique<RunConditions>();
    conditions->spectrumWeight[42] = c.weight;
    conditions->historyCount = c.count;
    EXPECT_EQ(historiesOfBin(*conditions, 42), c.histories) << c.weight << " of " << c.count;
  }
}

TEST(Driver, NothingSimulatedIsExplainedWithItsRealReason) {
  const struct {
    const char* name;
    Lines joken;
    int progressLines;
    const char* reason;
  } cases[] = {
      {"last weight in bin 8", jokenWithWeights({{8, "1.0"}}), 0, "the spectrum has no weight at 5 keV or above"},
      {"last weight in bin 9", jokenWithWeights({{9, "1.0"}}), 9, "the spectrum has no weight at 5 keV or above"},
      {"8 histories for nine focus positions", jokenWithWeights({{50, "1.0"}}, "8.000E+00"), 9 * 42,
       "the history count is too small"},
      {"weights spread too thin", jokenWithWeights({{5, "1.0E+06"}, {50, "1.0"}, {60, "1.0"}}, "9.000E+03"), 9 * 52,
       "the history count is too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverRun d(c.joken);
    EXPECT_EQ(d.start(), kExitNormal);
    const std::string out = d.out.str();
    int progress = 0;
    for (size_t at = out.find("\n("); at != std::string::npos; at = out.find("\n(", at + 1)) ++progress;
    EXPECT_EQ(progress, c.progressLines);
    if (c.progressLines == 9) {
      EXPECT_NE(out.find("(9/9)    10/ 10\n"), std::string::npos);
    }
    EXPECT_TRUE(d.calls.empty());
    // Warned before the banner, said again on the console after the run, and
    // a well-formed file of zeros.
    const std::string err = d.err.str();
    EXPECT_NE(err.find(std::string("warning: ") + c.reason), std::string::npos) << err;
    EXPECT_LT(out.find(std::string("Nothing was simulated: ") + c.reason), out.size()) << out;
    EXPECT_EQ(out.find("in-air reference"), std::string::npos);
    const std::string file = fixtures::readBytes(d.dir / "test.dos3");
    EXPECT_EQ(file.size(), 6344874u);
    EXPECT_EQ(file.find_first_of("123456789", 74), std::string::npos) << "only zero dose values";
  }
}

TEST(Driver, WarnsOnceWhenTheFiltrationProfileDoesNotCoverHalfTheBeam) {
  for (double width : {60.0, 70.0}) {  // the profile with its added row reaches 30 cm
    fixtures::Conditions conditions;
    conditions.beamWidthRotation = width;
    DriverRun d(fixtures::jokenLines(conditions));
    ScriptedInput script({nullptr, nullptr});
    std::istream in(&script);
    EXPECT_EQ(d.start(in), kExitNormal) << width;
    const std::string err = d.err.str();
    const size_t first = err.find("warning: the filtration profile does not reach half the beam width");
    const bool expectWarning = width > 60.0;
    EXPECT_EQ(first != std::string::npos, expectWarning) << width << ": " << err;
    if (expectWarning) {
      EXPECT_EQ(err.find("warning", first + 1), std::string::npos) << "warned once";
    }
  }
}

TEST(Driver, InputFailureStopsBeforeTheBanner) {
  DriverRun d;
  std::filesystem::remove(d.dir / "Chest-Adult.dat");
  EXPECT_EQ(d.start(), kExitInputFailure);
  EXPECT_EQ(d.out.str(), "");
  EXPECT_NE(d.err.str().find("Chest-Adult.dat: cannot be opened"), std::string::npos) << d.err.str();

  DriverRun noConditions;
  std::filesystem::remove(noConditions.dir / "joken.dat");
  EXPECT_EQ(noConditions.start(), kExitInputFailure);
  EXPECT_NE(noConditions.err.str().find("joken.dat: cannot be opened"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(noConditions.dir / "joken.dat"));
}

// A result that could not be saved is known before the run: refused before
// the banner, the file in the way untouched.
TEST(Driver, ResultThatCouldNotReplaceItsTargetIsRefusedBeforeTheBanner) {
  const struct {
    const char* name;
    std::function<void(const fixtures::TempDir&)> prepare;
    const char* problem;
  } cases[] = {
      {"directory", [](const fixtures::TempDir& dir) { std::filesystem::create_directories(dir / "test.dos3" / "x"); },
       "is a directory"},
      {"write-protected older result",
       [](const fixtures::TempDir& dir) {
         fixtures::writeLines(dir / "test.dos3", {"an older result"});
         std::filesystem::permissions(dir / "test.dos3", std::filesystem::perms::owner_read);
       },
       "write-protected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverRun d;
    c.prepare(d.dir);
    const auto before = std::filesystem::status(d.dir / "test.dos3").type();
    EXPECT_EQ(d.start(), kExitInputFailure);
    EXPECT_EQ(d.out.str(), "");
    EXPECT_NE(d.err.str().find(c.problem), std::string::npos) << d.err.str();
    EXPECT_EQ(std::filesystem::status(d.dir / "test.dos3").type(), before);
    if (before == std::filesystem::file_type::regular) {
      EXPECT_EQ(fixtures::readBytes(d.dir / "test.dos3"), "an older result\r\n");
    }
  }
}

// Should a tally still leave the float range, the result file is not written
// with it: an older result survives and the run ends with the result lost.
TEST(Driver, NonFiniteDoseIsNeverWritten) {
  for (const float spoiled : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(spoiled);
    DriverRun d;
    fixtures::writeLines(d.dir / "test.dos3", {"an older result"});
    d.step = [spoiled](RunState& state) {
      state.air.kerma = 1.0f;
      state.dose.at(2, 17, 3, 40) = spoiled;
    };
    EXPECT_EQ(d.start(), kExitResultLost);
    EXPECT_NE(d.err.str().find("left the range of a 4-byte number"), std::string::npos) << d.err.str();
    EXPECT_EQ(d.out.str().find("saved"), std::string::npos);
    EXPECT_EQ(fixtures::readBytes(d.dir / "test.dos3"), "an older result\r\n");
  }
}

TEST(Driver, FailedResultWriteIsRetriedAfterEnter) {
  DriverRun d;
  // A directory gets in the way of the result file during the run and is
  // removed when the operator presses Enter.
  ScriptedInput script({[&] { std::filesystem::create_directories(d.dir / "test.dos3" / "occupied"); },
                        [&] { std::filesystem::remove_all(d.dir / "test.dos3"); }, nullptr});
  std::istream in(&script);
  EXPECT_EQ(d.start(in), kExitNormal);
  EXPECT_NE(d.err.str().find("the result file test.dos3 could not be written"), std::string::npos) << d.err.str();
  EXPECT_NE(d.out.str().find("push Enter key to try again ---\n \n  -- Simulation results are saved --"),
            std::string::npos);
  EXPECT_EQ(fixtures::readBytes(d.dir / "test.dos3").size(), 6344874u);
}

TEST(Driver, FailedResultWriteGivesUpAtTheEndOfInput) {
  DriverRun d;
  ScriptedInput script({[&] { std::filesystem::create_directories(d.dir / "test.dos3" / "occupied"); }});
  std::istream in(&script);
  EXPECT_EQ(d.start(in), kExitResultLost);
  EXPECT_NE(d.err.str().find("end of input; the results of this run are lost"), std::string::npos) << d.err.str();
  EXPECT_EQ(d.out.str().find("saved"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(d.dir / "test.dos3" / "occupied"));
}

}  // namespace
