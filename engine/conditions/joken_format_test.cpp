// joken.dat from the one writer, read back by the engine's reader: every
// record lands in the field the engine takes it from, rounded by its pattern.
#include "joken_format.h"

#include <gtest/gtest.h>

#include <memory>

#include "run_conditions.h"
#include "test_fixtures.h"

namespace {

std::unique_ptr<RunConditions> readBack(const JokenContents& written) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / kJokenFileName, fixtures::splitLines(formatJokenFile(written)));
  auto read = std::make_unique<RunConditions>();
  readRunConditions(*read, (dir / kJokenFileName).string());
  return read;
}

TEST(JokenFormat, EngineReadsBackWhatTheWriterWrote) {
  JokenContents j;
  j.phantomCode = 2;
  j.lungDensity = 0.1235;  // "0.124": halves round away from zero
  j.spectrumName = "Sample-080kV.csv";
  j.resultName = "round-trip.dos3";
  j.focusDistance = 62.25;  // "062.3"
  j.beamWidthRotation = 45.5;
  j.beamWidthAxial = 1.04;  // "001.0"
  j.historyCount = 123456;  // "1.235E+05"
  j.lastDirection = kMaxDirections - 1;
  for (int i = 0; i <= j.lastDirection; ++i) {
    j.distance[i] = 1.5 * i;
    j.filterPath[i] = 0.03125 * i;  // "00.0313" for i = 1
  }
  j.fluence[1] = 1.2345e-5;  // "1.235E-05"
  j.fluence[150] = 2.0;
  j.fluence[299] = 1.0;  // the last positive weight: bin limit 300

  const auto c = readBack(j);
  EXPECT_EQ(c->phantomCode, 2);
  EXPECT_EQ(c->lungDensity, 0.124f);
  EXPECT_EQ(trimmedName(c->spectrumName), "Sample-080kV.csv");
  EXPECT_EQ(trimmedName(c->resultName), "round-trip.dos3");
  EXPECT_EQ(c->focusDistance, 62.3f);
  EXPECT_EQ(c->beamWidthRotation, 45.5f);
  EXPECT_EQ(c->beamWidthAxial, 1.0f);
  EXPECT_EQ(c->historyCount, 123500.0f);
  EXPECT_EQ(c->profileLastIndex, 25);
  EXPECT_EQ(c->profilePosition[1], 0.0f);  // rows 1..M+1 hold directions 0..M
  EXPECT_EQ(c->profilePosition[2], 1.5f);
  EXPECT_EQ(c->profileThickness[2], 0.0313f);
  EXPECT_EQ(c->profilePosition[26], 37.5f);
  EXPECT_EQ(c->profileThickness[26], 0.7813f);  // 0.78125 rounds away from zero
  EXPECT_EQ(c->binLimit, 300);
  // Weights normalised to sum 1: 1.235E-05 : 2 : 1.
  EXPECT_FLOAT_EQ(c->spectrumWeight[150] / c->spectrumWeight[299], 2.0f);
  EXPECT_FLOAT_EQ(c->spectrumWeight[1] / c->spectrumWeight[299], 1.235e-5f);
}

TEST(JokenFormat, OneRecordPerLineEndedByCrLf) {
  JokenContents j;
  j.lastDirection = 2;
  const std::string bytes = formatJokenFile(j);
  const fixtures::Lines lines = fixtures::splitLines(bytes);
  // Nine records, the directions 0..M, the energy bins.
  ASSERT_EQ(lines.size(), 9u + 3u + kSpectrumBins);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], " 1 ");
  EXPECT_EQ(lines[8], "002");
  EXPECT_EQ(lines[9], "000.0  00.0000");
  EXPECT_EQ(lines[12], "0000.5  0.000E+00");
  EXPECT_EQ(lines.back(), "0150.0  0.000E+00");
}

}  // namespace
