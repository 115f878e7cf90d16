#include "run_conditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "expect_input_error.h"
#include "test_fixtures.h"

namespace {

using fixtures::Lines;

std::unique_ptr<RunConditions> readLines(const Lines& lines) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / "joken.dat", lines);
  auto c = std::make_unique<RunConditions>();
  readRunConditions(*c, (dir / "joken.dat").string());
  return c;
}

std::string text(const std::array<char, kNameBytes>& name) { return std::string(name.data(), name.size()); }

TEST(RunConditions, ReadsTheRecordsAsTheFrontEndWritesThem) {
  fixtures::Conditions written;
  written.phantomCode = 3;
  written.historyCount = 1e8;
  const auto c = readLines(fixtures::jokenLines(written));
  EXPECT_EQ(c->phantomCode, 3);
  EXPECT_EQ(c->lungDensity, 0.25f);
  EXPECT_EQ(text(c->spectrumName), "sample120kV.csv" + std::string(15, ' '));
  EXPECT_EQ(trimmedName(c->resultName), "test.dos3");
  EXPECT_EQ(c->focusDistance, 60.0f);
  EXPECT_EQ(c->beamWidthRotation, 50.0f);
  EXPECT_EQ(c->beamWidthAxial, 2.0f);
  EXPECT_EQ(c->historyCount, 1e8f);
  EXPECT_EQ(c->profileLastIndex, 2);
  const float position[] = {0.0f, 0.0f, 10.0f, 25.0f, 30.0f};
  const float thickness[] = {0.0f, 0.3f, 0.5f, 1.2f, 1.2f};  // row M + 2 repeats row M + 1, 5 cm further
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(c->profilePosition[j], position[j]) << "row " << j;
    EXPECT_EQ(c->profileThickness[j], thickness[j]) << "row " << j;
  }
  EXPECT_EQ(c->binLimit, 241);
  float sum = 0.0f;
  for (int bin = 1; bin <= 300; ++bin) sum += c->spectrumWeight[bin];
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  EXPECT_EQ(c->spectrumWeight[39], 0.0f);
  EXPECT_GT(c->spectrumWeight[40], 0.0f);
  EXPECT_EQ(c->halfWidthRotation, 25.0f);
  EXPECT_EQ(c->halfWidthAxial, 1.0f);
  EXPECT_EQ(c->fanAngle, std::atan(25.0f / 60.0f) * 2.0f);
  EXPECT_EQ(c->coneHalfAngle, std::atan(1.0f / 60.0f));
}

TEST(RunConditions, FieldForms) {
  Lines lines = fixtures::jokenLines();
  lines[2] = "a-spectrum-name-of-more-than-30-bytes.csv";
  lines[3] = "abcdefghijklmnopqrstuvwxyz.dos3";  // 31 bytes: the name loses its last byte
  lines[4] = "1200.0";                           // free format takes any width
  lines[9] = "  100  3000";                      // implied decimals: 10.0 cm and 0.3 cm
  lines[10] = "020.0";                           // missing thickness: blank, 0
  lines[11] = "025.0  01.2000 trailing";
  lines[12] = "0000.5  1.000E+00 ignored";
  for (int bin = 2; bin <= 300; ++bin) lines[11 + bin] = "0.0  0";
  lines[311] = "150.0  2.000E+00";  // the last bin: binLimit 301
  const auto c = readLines(lines);
  EXPECT_EQ(text(c->spectrumName), "a-spectrum-name-of-more-than-3");
  EXPECT_EQ(trimmedName(c->resultName), "abcdefghijklmnopqrstuvwxyz.dos");
  EXPECT_EQ(c->focusDistance, 1200.0f);
  EXPECT_EQ(c->profilePosition[1], 10.0f);
  EXPECT_EQ(c->profileThickness[1], 0.3f);
  EXPECT_EQ(c->profilePosition[2], 20.0f);
  EXPECT_EQ(c->profileThickness[2], 0.0f);
  EXPECT_EQ(c->profileThickness[3], 1.2f);
  EXPECT_EQ(c->binLimit, 301);
  EXPECT_EQ(c->spectrumWeight[1], 1.0f / 3.0f);
  EXPECT_EQ(c->spectrumWeight[300], 2.0f / 3.0f);
}

TEST(RunConditions, BinLimitFollowsTheLastPositiveWeight) {
  const struct { int lastBin, binLimit; } cases[] = {{300, 301}, {9, 10}, {8, 9}, {1, 2}};
  for (const auto& c : cases) {
    Lines lines = fixtures::jokenLines();
    for (int bin = 1; bin <= 300; ++bin) lines[11 + bin] = bin == c.lastBin || bin == 1 ? "0.5 1.0" : "0.5 0.0";
    EXPECT_EQ(readLines(lines)->binLimit, c.binLimit) << "last weight in bin " << c.lastBin;
  }
}

TEST(RunConditions, ResultNamesInTheSystemCodePage) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"\x95\x5C\x8E\xA6.dos3", true},  // cp932 characters whose second byte is 0x5C
      {"\xE3\x81\x82.dos3", true},      // UTF-8
      {"a\\b.dos3", false},
      {"\x95/x.dos3", false},
      {"\xE3\x81\x82/x.dos3", false},
  };
  for (const auto& c : cases) {
    Lines lines = fixtures::jokenLines();
    lines[3] = c.name;
    bool accepted = true;
    try {
      readLines(lines);
    } catch (const InputError&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << c.name;
  }
}

TEST(RunConditions, ProfileOfTwentySixRowsFillsTheArrays) {
  Lines lines = fixtures::jokenLines();
  Lines profile;
  for (int j = 1; j <= 26; ++j) profile.push_back(fixtures::printed("%05.1f  %07.4f", j - 1.0, 0.1 * j));
  lines.erase(lines.begin() + 9, lines.begin() + 12);
  lines.insert(lines.begin() + 9, profile.begin(), profile.end());
  lines[8] = "025";
  const auto c = readLines(lines);
  EXPECT_EQ(c->profilePosition[26], 25.0f);
  EXPECT_EQ(c->profilePosition[27], 30.0f);
  EXPECT_EQ(c->profileThickness[27], 2.6f);
}

TEST(RunConditions, UnusableConditionsAreRefusedNamingTheLine) {
  const struct {
    const char* name;
    std::function<void(Lines&)> spoil;
    int line;
    const char* problem;
  } cases[] = {
      {"empty file", [](Lines& l) { l.clear(); }, 1, "ends before the phantom code"},
      {"ends in the spectrum", [](Lines& l) { l.resize(200); }, 201, "bin 189"},
      {"phantom code 5", [](Lines& l) { l[0] = " 5 "; }, 1, "1..4"},
      {"phantom code 0", [](Lines& l) { l[0] = " 0 "; }, 1, "1..4"},
      {"phantom code not a number", [](Lines& l) { l[0] = "adult"; }, 1, "not a number"},
      {"lung density 0", [](Lines& l) { l[1] = "0.000"; }, 2, "positive"},
      {"result name blank", [](Lines& l) { l[3] = "     "; }, 4, "empty"},
      {"result name with a folder", [](Lines& l) { l[3] = "../x.dos3"; }, 4, "directory separator"},
      {"result name with a backslash", [](Lines& l) { l[3] = "C:\\x.dos3"; }, 4, "directory separator"},
      {"result name dot-dot", [](Lines& l) { l[3] = ".."; }, 4, "directory"},
      {"focus distance 0", [](Lines& l) { l[4] = "000.0"; }, 5, "positive"},
      {"negative beam width", [](Lines& l) { l[5] = "-10.0"; }, 6, "positive"},
      {"axial width 0", [](Lines& l) { l[6] = "000.0"; }, 7, "positive"},
      {"negative history count", [](Lines& l) { l[7] = "-1.000E+03"; }, 8, "history count"},
      {"history count malformed", [](Lines& l) { l[7] = "1.000F+08"; }, 8, "not a number"},
      {"profile index 26", [](Lines& l) { l[8] = "026"; }, 9, "0..25"},
      {"profile index -1", [](Lines& l) { l[8] = "-01"; }, 9, "0..25"},
      {"profile field malformed", [](Lines& l) { l[10] = "01x.0  00.5000"; }, 11, "columns 1-5"},
      {"spectrum weight missing", [](Lines& l) { l[100] = "0044.5"; }, 101, "spectrum weight holds no number"},
      {"negative weight", [](Lines& l) { l[100] = "0044.5 -1.0E-02"; }, 101, "negative"},
      {"no positive weight",
       [](Lines& l) {
         for (int i = 12; i < 312; ++i) l[i] = "1.0  0.000E+00";
       },
       312, "no positive weight"},
      {"weight beyond a 4-byte float", [](Lines& l) { l[100] = "0044.5  4.000E+38"; }, 101, "out of the range"},
      // Values that do not fit the profile's fixed columns shift the line.
      {"profile position 1000 cm", [](Lines& l) { l[10] = "1000.0  00.5000"; }, 11, "0 <= x < 1000 cm"},
      {"negative profile position", [](Lines& l) { l[10] = "-01.0  00.5000"; }, 11, "0 <= x < 1000 cm"},
      {"negative profile thickness", [](Lines& l) { l[10] = "010.0 -00.5000"; }, 11, "0 <= t < 100 cm"},
      {"profile thickness 100 cm", [](Lines& l) { l[10] = "010.0  100.0000"; }, 11, "0 <= t < 100 cm"},
      // A result under the name of one of the engine's own files destroys it.
      {"result named joken.dat", [](Lines& l) { l[3] = "joken.dat"; }, 4, "engine's own files"},
      {"result named like a table in capitals", [](Lines& l) { l[3] = "MUS.DAT"; }, 4, "engine's own files"},
      {"result named like a phantom map", [](Lines& l) { l[3] = "Chest-Adult.dat   "; }, 4, "engine's own files"},
      {"result named like the engine", [](Lines& l) { l[3] = "Morvek"; }, 4, "engine's own files"},
      {"result named like a temporary", [](Lines& l) { l[3] = ".test.dos3.part42"; }, 4, "begins with a dot"},
      {"result name only an extension", [](Lines& l) { l[3] = ".dos3"; }, 4, "begins with a dot"},
  };
  for (const auto& c : cases) {
    Lines lines = fixtures::jokenLines();
    c.spoil(lines);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    expectInputError([&] { readLines(lines); }, "joken.dat", c.line, c.problem, c.name);
    // The front end asks the same question before it writes the file, and
    // gets the same answer.
    try {
      readLines(lines);
    } catch (const InputError& e) {
      EXPECT_EQ(conditionsProblem(bytes, e.file()), e.what()) << c.name;
    }
  }
}

TEST(RunConditions, ConditionsInMemoryThatTheEngineRunsRaiseNoProblem) {
  std::string bytes;
  for (const std::string& line : fixtures::jokenLines()) bytes += line + "\r\n";
  EXPECT_EQ(conditionsProblem(bytes), "");
  EXPECT_EQ(conditionsProblem(""), "joken.dat, line 1: the file ends before the phantom code");
}

// Weights near the top of the float range overflow a float sum; the shares
// are still each weight's part of the whole.
TEST(RunConditions, WeightsWhoseSumOverflowsAFloatAreNormalised) {
  Lines lines = fixtures::jokenLines();
  for (int bin = 1; bin <= 300; ++bin) lines[11 + bin] = bin < 100 ? "0.5  3.000E+38" : "0.5  0.000E+00";
  lines[11 + 200] = "0.5  1.500E+38";
  const auto c = readLines(lines);
  EXPECT_EQ(c->binLimit, 201);
  EXPECT_FLOAT_EQ(c->spectrumWeight[1], 3.0f / (99 * 3.0f + 1.5f));
  EXPECT_FLOAT_EQ(c->spectrumWeight[200], 1.5f / (99 * 3.0f + 1.5f));
  double sum = 0;
  for (int bin = 1; bin <= 300; ++bin) {
    EXPECT_TRUE(std::isfinite(c->spectrumWeight[bin])) << bin;
    sum += c->spectrumWeight[bin];
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(RunConditions, MissingFileIsReportedAndNotCreated) {
  fixtures::TempDir dir;
  RunConditions c;
  EXPECT_THROW(readRunConditions(c, (dir / "joken.dat").string()), InputError);
  EXPECT_FALSE(std::filesystem::exists(dir / "joken.dat"));
}

}  // namespace
