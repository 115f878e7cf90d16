#include "random.h"

#include <gtest/gtest.h>

TEST(Random, SeedTableAndWarmUpMatchCheckValues) {
  RandomState s;
  s.lagTable[1] = 3783;
  for (int i = 2; i <= 55; ++i) s.lagTable[i] = (2 * s.lagTable[i - 1] + i) % 16384;
  const int expected[] = {3783, 7568, 15139, 13898, 11417, 6456, 12919};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.lagTable[i + 1], expected[i]) << "entry " << i + 1;
  EXPECT_EQ(s.lagTable[55], 16327);

  seedGenerator(s);
  EXPECT_EQ(s.lagIndexJ, 14);
  EXPECT_EQ(s.lagIndexK, 45);
}

TEST(Random, FirstDrawsOfTheRun) {
  RandomState s;
  seedGenerator(s);
  const int tableValues[] = {11314, 1077, 7144};
  const float draws[] = {0.6905476f, 0.0657345f, 0.4360325f};
  for (int i = 0; i < 3; ++i) {
    const int k = s.lagIndexK;
    const float r = drawUniform(s);
    EXPECT_EQ(s.lagTable[k], tableValues[i]) << "draw " << i;
    EXPECT_NEAR(r, draws[i], 5e-8f) << "draw " << i;
    EXPECT_EQ(r, static_cast<float>(tableValues[i]) / 16384.1f);
  }
}

TEST(Random, IndexesWrapFromOneToFiftyFiveAndValuesStayInRange) {
  RandomState s;
  seedGenerator(s);
  for (int n = 0; n < 200000; ++n) {
    const float r = drawUniform(s);
    ASSERT_GE(r, 0.0f);
    ASSERT_LE(r, 16383.0f / 16384.1f);
    ASSERT_GE(s.lagIndexJ, 1);
    ASSERT_LE(s.lagIndexJ, 55);
    ASSERT_EQ((s.lagIndexK - s.lagIndexJ + 55) % 55, 31);
  }
}

TEST(Random, ExtremesAreReachableAndLargestIsBelowOne) {
  EXPECT_LT(16383.0f / kRandomDivisor, 1.0f);
  EXPECT_EQ(static_cast<double>(kRandomDivisor), 16384.099609375);
  RandomState s;
  seedGenerator(s);
  bool sawZero = false;
  for (int n = 0; n < 2000000 && !sawZero; ++n) sawZero = drawUniform(s) == 0.0f;
  EXPECT_TRUE(sawZero);
}
