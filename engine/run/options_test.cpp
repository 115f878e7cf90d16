#include "options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, ModesAndValues) {
  struct Case {
    std::vector<std::string> args;
    bool parallel, yes;
    std::optional<int> threads;
    uint64_t seed;
  } cases[] = {
      {{}, false, false, std::nullopt, 1},
      {{"--yes"}, false, true, std::nullopt, 1},
      {{"--threads", "0"}, true, false, 0, 1},
      {{"--threads=1024", "--yes"}, true, true, 1024, 1},
      {{"--seed", "18446744073709551615"}, true, false, std::nullopt, 18446744073709551615ull},
      {{"--seed", "0", "--threads", "3", "--estimator", "analog"}, true, false, 3, 0},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parseOptions(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_TRUE(p.run) << name << ": " << p.text;
    EXPECT_EQ(p.options.parallel(), c.parallel) << name;
    EXPECT_EQ(p.options.yes, c.yes) << name;
    EXPECT_EQ(p.options.threads, c.threads) << name;
    EXPECT_EQ(p.options.seedOrDefault(), c.seed) << name;
  }
}

TEST(Options, BadInputGivesOneLineAndTheUsageWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // in the first line
  } cases[] = {
      {{"--fast"}, "--fast"},
      {{"extra"}, "extra"},
      {{"--threads", "1025"}, "whole number from 0 to 1024"},
      {{"--threads", "-1"}, "--threads"},
      {{"--threads", "2.5"}, "whole number from 0 to 1024"},
      {{"--threads", "0x10"}, "whole number from 0 to 1024"},
      {{"--threads", ""}, "whole number from 0 to 1024"},
      {{"--threads"}, "--threads"},
      {{"--seed", "1e3"}, "whole number"},
      {{"--seed", "-5"}, "--seed"},
      {{"--seed", "18446744073709551616"}, "whole number"},
      {{"--estimator", "track"}, "track"},
      {{"--yes=7"}, "--yes is a flag"},
      {{"--yes=true"}, "--yes is a flag"},
      {{"--threads", "2", "--yes=7\x82\xa0"}, "--yes is a flag"},
      {{"--target-uncertainty", "0"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "-1"}, "--target-uncertainty"},
      {{"--target-uncertainty=-0.5"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "nan"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "inf"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "1e999"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "one"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "1%"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", "0x1p0"}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty", ""}, "--target-uncertainty needs a number of per cent above 0"},
      {{"--target-uncertainty"}, "--target-uncertainty"},
      {{"--reference", "exact", "--threads", "2"}, "exact"},
      {{"--field", "square", "--threads", "2"}, "square"},
      {{"--energy", "56.4", "--spectrum", "s.csv", "--threads", "1"}, "give one of them"},
      {{"--energy", "4.9", "--threads", "1"}, "from 5 to 150 keV"},
      {{"--energy", "150.5", "--threads", "1"}, "from 5 to 150 keV"},
      {{"--energy", "nan", "--threads", "1"}, "from 5 to 150 keV"},
      {{"--spectrum", "", "--threads", "1"}, "needs the name of a spectrum table"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parseOptions(c.args);
    const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_FALSE(p.run) << name;
    EXPECT_EQ(p.exitStatus, 1) << name;
    const std::string first = p.text.substr(0, p.text.find('\n'));
    EXPECT_TRUE(first.starts_with("Morvek: ")) << name << ": " << first;
    EXPECT_NE(first.find(c.says), std::string::npos) << name << ": " << first;
    EXPECT_NE(p.text.find("--threads N"), std::string::npos) << name << ": the usage follows";
  }
}

// Every option of the parallel mode alone, whatever its value (the default's
// too), is refused without the mode, naming the options that select it: the
// exact mode would otherwise run without it, unasked.
TEST(Options, ParallelModeOptionsWithoutTheModeAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--estimator", "analog"},        {"--estimator", "track-length", "--yes"},
      {"--reference", "quadrature"},    {"--reference", "tally"},
      {"--primary", "histories"},       {"--primary", "auto", "--yes"},
      {"--field", "rectangle"},         {"--field", "arc"},
      {"--phantom", "Chest.json"},      {"--energy", "56.4"},
      {"--spectrum", "s.csv", "--yes"}, {"--energy", "4.9"},
  };
  for (const auto& args : cases) {
    const ParsedOptions p = parseOptions(args);
    const std::string first = p.text.substr(0, p.text.find('\n'));
    EXPECT_FALSE(p.run) << args[0];
    EXPECT_EQ(p.exitStatus, 1) << args[0];
    EXPECT_TRUE(first.starts_with("Morvek: " + args[0] + " needs the parallel mode")) << first;
    EXPECT_NE(first.find("--threads N or --seed S"), std::string::npos) << first;
  }
  // With the mode, by any of its three options, they are taken.
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"--threads", "1"}, {"--seed", "5"},
                                               {"--target-uncertainty", "1"}}) {
    std::vector<std::string> args = mode;
    for (const char* a : {"--estimator", "analog", "--field", "rectangle", "--energy", "56.4", "--reference",
                          "quadrature", "--primary", "auto", "--phantom", "Chest.json"})
      args.push_back(a);
    const ParsedOptions p = parseOptions(args);
    ASSERT_TRUE(p.run) << mode[0] << ": " << p.text;
    EXPECT_EQ(p.options.field, "rectangle");
    EXPECT_EQ(p.options.estimator, "analog");
  }
  EXPECT_EQ(parseOptions({"--threads", "1"}).options.field, "arc") << "the arc is the default";
}

// A target uncertainty is a positive finite number of per cent, however
// small (a target out of reach ends at the history count), and selects the
// parallel mode like --threads and --seed: only it knows its uncertainty.
TEST(Options, TargetUncertaintySelectsTheParallelMode) {
  struct Case {
    std::vector<std::string> args;
    double target;
    std::optional<int> threads;
  } cases[] = {
      {{"--target-uncertainty", "1"}, 1.0, std::nullopt},
      {{"--yes", "--threads", "0", "--target-uncertainty", "0.5"}, 0.5, 0},
      {{"--target-uncertainty=2.5e-1", "--threads", "2"}, 0.25, 2},
      {{"--target-uncertainty", "1e-9"}, 1e-9, std::nullopt},
      {{"--target-uncertainty", "250"}, 250.0, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parseOptions(c.args);
    ASSERT_TRUE(p.run) << c.args[0] << ": " << p.text;
    EXPECT_TRUE(p.options.parallel()) << c.args[0];
    EXPECT_EQ(p.options.targetUncertainty, c.target) << c.args[0];
    EXPECT_EQ(p.options.threads, c.threads) << c.args[0];
  }
  EXPECT_FALSE(parseOptions({"--yes"}).options.targetUncertainty) << "no target without the option";
}

TEST(Options, HelpListsEveryOptionAndEndsWithStatusZero) {
  const ParsedOptions p = parseOptions({"--help"});
  EXPECT_FALSE(p.run);
  EXPECT_EQ(p.exitStatus, 0);
  for (const char* option : {"--yes", "--threads", "--seed", "--estimator", "--field", "--target-uncertainty", "--help"})
    EXPECT_NE(p.text.find(option), std::string::npos) << option;
}

}  // namespace
