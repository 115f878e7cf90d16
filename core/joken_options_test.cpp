// The command line of veltaro-joken: the accepted forms give the window's
// entry texts untouched, the refused ones a one-line reason.
#include "joken_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using veltaro::ConditionsEntries;
using veltaro::JokenCommandLine;
using veltaro::parseJokenCommandLine;

namespace {

using Outcome = JokenCommandLine::Outcome;

// The entries of a run: the window's defaults with `change` applied.
template <typename Change>
ConditionsEntries entriesWith(const std::string& resultName, Change change) {
  ConditionsEntries entries;
  entries.resultName = resultName;
  change(entries);
  return entries;
}

ConditionsEntries defaultsFor(const std::string& resultName) {
  return entriesWith(resultName, [](ConditionsEntries&) {});
}

TEST(JokenCommandLine, AcceptedFormsKeepTheTextsAsTyped) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string spectrum;
    ConditionsEntries entries;
    short phantom;
  } cases[] = {
      {"spectrum alone: the window's defaults, result named after the spectrum",
       {"Sample-120kV.csv"},
       "Sample-120kV.csv",
       defaultsFor("Sample-120kV"),
       1},
      {"result named after the file, not its folder", {"spectra/kV80.csv"}, "spectra/kV80.csv", defaultsFor("kV80"), 1},
      {"every option",
       {"s.csv", "--histories", "1e6", "--phantom", "4", "--result", "demo", "--focus", "54.1", "--width-rotation",
        "32", "--width-axial", "1", "--lung-density", "0.3"},
       "s.csv",
       entriesWith("demo",
                   [](ConditionsEntries& e) {
                     e.historyCount = "1e6";
                     e.focusDistance = "54.1";
                     e.beamWidthRotation = "32";
                     e.beamWidthAxial = "1";
                     e.lungDensity = "0.3";
                   }),
       4},
      {"options before the spectrum file",
       {"--phantom", "2", "--histories", "5000", "s.csv"},
       "s.csv",
       entriesWith("s", [](ConditionsEntries& e) { e.historyCount = "5000"; }),
       2},
      {"numbers stay texts for the leading-number rule",
       {"s.csv", "--focus", "12cm", "--histories", "1 0", "--lung-density", "1.5D-1", "--width-axial", "-5"},
       "s.csv",
       entriesWith("s",
                   [](ConditionsEntries& e) {
                     e.focusDistance = "12cm";
                     e.historyCount = "1 0";
                     e.lungDensity = "1.5D-1";
                     e.beamWidthAxial = "-5";
                   }),
       1},
      {"a repeated option takes its last value",
       {"s.csv", "--histories", "1", "--histories", "2", "--phantom", "4", "--phantom", "3"},
       "s.csv",
       entriesWith("s", [](ConditionsEntries& e) { e.historyCount = "2"; }),
       3},
      // The name checks of the window refuse these later, with their own words.
      {"empty result name", {"s.csv", "--result", ""}, "s.csv", defaultsFor(""), 1},
      {"blank result name", {"s.csv", "--result", "   "}, "s.csv", defaultsFor("   "), 1},
      {"the word after an option is its value", {"s.csv", "--result", "--focus"}, "s.csv", defaultsFor("--focus"), 1},
      {"a value joined by =", {"s.csv", "--result=demo"}, "s.csv", defaultsFor("demo"), 1},
      {"a spectrum file named like a number", {"-5.csv"}, "-5.csv", defaultsFor("-5"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JokenCommandLine line = parseJokenCommandLine(c.arguments);
    ASSERT_EQ(line.outcome, Outcome::Run) << line.text;
    EXPECT_EQ(line.spectrumPath, c.spectrum);
    EXPECT_EQ(line.phantom, c.phantom);
    EXPECT_EQ(line.entries.historyCount, c.entries.historyCount);
    EXPECT_EQ(line.entries.focusDistance, c.entries.focusDistance);
    EXPECT_EQ(line.entries.beamWidthRotation, c.entries.beamWidthRotation);
    EXPECT_EQ(line.entries.beamWidthAxial, c.entries.beamWidthAxial);
    EXPECT_EQ(line.entries.lungDensity, c.entries.lungDensity);
    EXPECT_EQ(line.entries.resultName, c.entries.resultName);
  }
}

TEST(JokenCommandLine, RefusedFormsNameTheProblemInOneLine) {
  const struct {
    std::vector<std::string> arguments;
    const char* words;
  } cases[] = {
      {{}, "SPECTRUM.csv is required"},
      {{"s.csv", "--histories"}, "--histories needs a value"},
      {{"s.csv", "--result", "demo", "--lung-density"}, "--lung-density needs a value"},
      {{"s.csv", "--bogus", "3"}, "unknown option --bogus"},
      {{"s.csv", "-x"}, "unknown option -x"},
      {{"s.csv", "other.csv"}, "unexpected argument other.csv"},
      {{"--histories", "5"}, "SPECTRUM.csv is required"},
      {{"s.csv", "--phantom", "5"}, "--phantom must be 1, 2, 3 or 4, not \"5\""},
      {{"s.csv", "--phantom", "0"}, "--phantom"},
      {{"s.csv", "--phantom", "12"}, "--phantom"},
      {{"s.csv", "--phantom", "1.0"}, "--phantom"},
      {{"s.csv", "--phantom", ""}, "--phantom"},
      {{"s.csv", "--phantom", "adult"}, "--phantom"},
      {{"s.csv", "--phantom", "2", "--phantom", "x"}, "--phantom"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const JokenCommandLine line = parseJokenCommandLine(c.arguments);
    EXPECT_EQ(line.outcome, Outcome::Refused);
    EXPECT_NE(line.text.find(c.words), std::string::npos) << line.text;
    EXPECT_FALSE(line.text.empty());
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

TEST(JokenCommandLine, HelpListsEveryOptionAndItsDefault) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"s.csv", "--histories", "5", "--help"}, {"--phantom", "9", "--help"}}) {
    SCOPED_TRACE(arguments.front());
    const JokenCommandLine line = parseJokenCommandLine(arguments);
    ASSERT_EQ(line.outcome, Outcome::Help);
    for (const char* words : {"SPECTRUM.csv", "--histories N", "--phantom 1..4", "--result NAME", "--focus CM",
                              "--width-rotation CM", "--width-axial CM", "--lung-density G", "--help",
                              "(default 100000000)", "(default 60)", "(default 40)", "(default 5)", "(default 0.25)"})
      EXPECT_NE(line.text.find(words), std::string::npos) << words << "\n" << line.text;
  }
}

}  // namespace
