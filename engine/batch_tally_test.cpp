#include "batch_tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "philox_stream.h"
#include "run_plan.h"

namespace {

TEST(Batches, EveryStratumIsSharedOutWholeAndEvenly) {
  for (int64_t n : {0, 1, 63, 64, 65, 1000, 1234567}) {
    for (int stratum : {0, 17, 311}) {
      int64_t total = 0, least = n, most = 0;
      for (int b = 0; b < kBatches; ++b) {
        const int64_t k = historiesOfBatch(n, b, stratum);
        total += k, least = std::min(least, k), most = std::max(most, k);
      }
      EXPECT_EQ(total, n) << n << " histories, stratum " << stratum;
      EXPECT_LE(most - least, 1) << n << " histories, stratum " << stratum;
    }
  }
  // Strata of 1 history each land in different batches.
  EXPECT_EQ(historiesOfBatch(1, 5, 5), 1);
  EXPECT_EQ(historiesOfBatch(1, 6, 5), 0);
  EXPECT_EQ(historiesOfBatch(1, 6, 6), 1);
}

TEST(PhiloxStreams, UnitsDrawTheirOwnRepeatableNumbersOfTwentyFourBits) {
  PhiloxStream a = philoxStream(7, 3, 120, 5), again = philoxStream(7, 3, 120, 5);
  PhiloxStream others[] = {philoxStream(8, 3, 120, 5), philoxStream(7, 4, 120, 5), philoxStream(7, 3, 121, 5),
                           philoxStream(7, 3, 120, 6)};
  const int n = 100000;
  double sum = 0;
  int same[4] = {};
  for (int i = 0; i < n; ++i) {
    const float r = drawUniform(a);
    ASSERT_EQ(r, drawUniform(again));
    ASSERT_TRUE(r >= 0.0f && r < 1.0f) << r;
    ASSERT_EQ(r * 0x1p24f, std::floor(r * 0x1p24f)) << "a multiple of 2^-24";
    for (int k = 0; k < 4; ++k) same[k] += drawUniform(others[k]) == r;
    sum += r;
  }
  // The mean of n uniform numbers has sd 1 / sqrt(12 n) = 0.0009; 5 sd: a
  // false alarm about once in 1.7 million runs.
  EXPECT_NEAR(sum / n, 0.5, 5.0 / std::sqrt(12.0 * n));
  // Two independent streams agree on a draw with probability 2^-24.
  for (int k = 0; k < 4; ++k) EXPECT_LE(same[k], 2) << "stream " << k;
}

// Batches with given totals in one cell and in the reference.
std::unique_ptr<BatchGrid> batchWith(double cell, double air) {
  auto g = std::make_unique<BatchGrid>();
  g->at(1, 1, 1, 1) = cell;
  g->at(2, 160, 20, 110) = 2.0 * cell;
  g->kerma = air;
  return g;
}

TEST(DoseMomentsTest, DeltaMethodUncertaintyIncludesTheReferenceAndItsCovariance) {
  // Dose and reference that vary together (positive covariance lowers the
  // ratio's spread) and independently.
  DoseMoments m;
  double d[kBatches], a[kBatches];
  for (int b = 0; b < kBatches; ++b) {
    d[b] = static_cast<float>(10.0 + 0.37 * ((b * 7) % 11) + 0.25 * (b % 3));  // as the grid holds it
    a[b] = 2.0 + 0.05 * ((b * 7) % 11) + 0.11 * (b % 5);
    m.addBatch(*batchWith(d[b], a[b]));
  }
  double D = 0, A = 0;
  for (int b = 0; b < kBatches; ++b) D += d[b], A += a[b];
  double vd = 0, va = 0, cda = 0;
  for (int b = 0; b < kBatches; ++b) {
    vd += (d[b] - D / kBatches) * (d[b] - D / kBatches);
    va += (a[b] - A / kBatches) * (a[b] - A / kBatches);
    cda += (d[b] - D / kBatches) * (a[b] - A / kBatches);
  }
  // Variances of the sums over the batches.
  const double scale = double(kBatches) / (kBatches - 1);
  vd *= scale, va *= scale, cda *= scale;
  const double R = D / A;
  const double sigmaR = std::sqrt(vd - 2 * R * cda + R * R * va) / A;
  const double norm = 1.0 / (8.0 * 0.005);

  auto dose = std::make_unique<DoseGrid>(), sd = std::make_unique<DoseGrid>();
  ASSERT_TRUE(estimateDose(m, *dose, *sd));
  EXPECT_NEAR(dose->at(1, 1, 1, 1), R * norm, 1e-6 * R * norm);
  EXPECT_NEAR(sd->at(1, 1, 1, 1), sigmaR * norm, 1e-5 * sigmaR * norm);
  EXPECT_NEAR(sd->at(2, 160, 20, 110), 2 * sigmaR * norm, 2e-5 * sigmaR * norm);
  EXPECT_EQ(dose->at(1, 2, 1, 1), 0.0f);
  EXPECT_EQ(sd->at(1, 2, 1, 1), 0.0f);
  // Ignoring the reference would give sqrt(vd) / A: here the difference is
  // far above the tolerance, so the test tells the two apart.
  EXPECT_GT(std::fabs(std::sqrt(vd) / A - sigmaR), 0.05 * sigmaR);
}

TEST(DoseMomentsTest, SumsAreTheSameBitsWhateverTheOrderAndGrouping) {
  auto addRange = [](DoseMoments& m, int from, int to, int step) {
    for (int b = from; b != to; b += step) m.addBatch(*batchWith(0.1 * b + 1.0 / 3.0, 1.0 + 1e-3 * b));
  };
  DoseMoments forward, backward, first, second;
  addRange(forward, 0, kBatches, 1);
  addRange(backward, kBatches - 1, -1, -1);
  addRange(first, 0, kBatches, 2);
  addRange(second, 1, kBatches + 1, 2);
  first.merge(second);
  for (const DoseMoments* m : {&backward, &first}) {
    EXPECT_EQ(std::memcmp(m->sum.get(), forward.sum.get(), kDoseCells * sizeof(int64_t)), 0);
    EXPECT_EQ(std::memcmp(m->sumSquares.get(), forward.sumSquares.get(), kDoseCells * sizeof(u128)), 0);
    EXPECT_EQ(std::memcmp(m->sumWithAir.get(), forward.sumWithAir.get(), kDoseCells * sizeof(u128)), 0);
    EXPECT_EQ(m->airSum, forward.airSum);
    EXPECT_TRUE(m->airSumSquares == forward.airSumSquares);
    EXPECT_EQ(m->batches, forward.batches);
  }
}

TEST(DoseMomentsTest, TotalsOutsideTheFixedPointRangeAreRefused) {
  DoseMoments m;
  for (double bad : {-1.0, std::nan(""), 1e20})
    EXPECT_THROW(m.addBatch(*batchWith(bad, 1.0)), std::overflow_error) << bad;
}

}  // namespace
