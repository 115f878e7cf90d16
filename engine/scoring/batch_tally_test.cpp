#include "batch_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dose_traversal.h"
#include "philox_stream.h"
#include "result_layout.h"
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

  // A computed reference replaces the tallied one: the dose is divided by it,
  // and the ratio's spread is the dose's alone (no variance, no covariance).
  const double computed = 1.1 * A;
  ComputedParts parts;
  parts.reference = computed;
  ASSERT_TRUE(estimateDose(m, *dose, *sd, nullptr, parts));
  EXPECT_NEAR(dose->at(1, 1, 1, 1), D / computed * norm, 1e-6 * D / computed * norm);
  EXPECT_NEAR(sd->at(1, 1, 1, 1), std::sqrt(vd) / computed * norm, 1e-5 * std::sqrt(vd) / computed * norm);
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
  for (const DoseMoments* m : {&backward, &first}) EXPECT_TRUE(*m == forward);
  EXPECT_FALSE(forward == second) << "other batches, other sums";
  // Cleared moments take the same batches to the same sums.
  first.clear();
  EXPECT_EQ(first.batches, 0);
  addRange(first, 0, kBatches, 1);
  EXPECT_TRUE(first == forward);
}

// The total plane's sums follow exactly from the primary and scattered ones
// and their products; moments without the primary plane (a computed primary)
// or without the reference's products (a computed reference) hold only what
// they tally and estimate the same scattered dose and sigma bit for bit.
TEST(DoseMomentsTest, TotalFromItsPartsAndOnlyTheSumsTheRunUses) {
  DoseMoments full, scatteredOnly(planesFor(false, true)), withoutAir(planesFor(true, false));
  EXPECT_FALSE(scatteredOnly.primary.sum);
  EXPECT_FALSE(withoutAir.scattered.withAir);
  for (int b = 0; b < kBatches; ++b) {
    auto g = std::make_unique<BatchGrid>();
    const double p = 3.0 + 0.1 * ((b * 7) % 11), s = 1.0 + 0.05 * ((b * 5) % 13);
    g->at(1, 4, 3, 2) = p;
    g->at(2, 4, 3, 2) = s;
    g->kerma = 2.0 + 0.01 * (b % 3);
    full.addBatch(*g);
    withoutAir.addBatch(*g);
    g->at(1, 4, 3, 2) = 0.0;  // the histories of a computed primary score the scattered dose alone
    scatteredOnly.addBatch(*g);
  }
  const size_t cell = (size_t{2} * kDoseDepth + 1) * kDoseLateral + 3;  // iz 3, iy 2, ia 4
  EXPECT_TRUE(full.sum(2, cell) == full.sum(0, cell) + full.sum(1, cell));
  U256 squares = full.squares(0, cell);
  for (int k = 0; k < 2; ++k) squares += full.primaryTimesScattered[cell];
  squares += full.squares(1, cell);
  EXPECT_TRUE(full.squares(2, cell) == squares);
  EXPECT_TRUE(scatteredOnly.sum(2, cell) == full.sum(1, cell));
  EXPECT_TRUE(scatteredOnly.squares(2, cell) == full.squares(1, cell));

  auto estimate = [](const DoseMoments& m, const ComputedParts& parts) {
    auto dose = std::make_unique<DoseGrid>(), sd = std::make_unique<DoseGrid>();
    std::vector<float> total(kTotalUncertaintyValues);
    EXPECT_TRUE(estimateDose(m, *dose, *sd, total.data(), parts));
    return std::tuple{dose->at(2, 4, 3, 2), sd->at(2, 4, 3, 2), total[(2 * kDoseDepth + 1) * kDoseLateral + 3]};
  };
  ComputedParts reference;
  reference.reference = 130.0;
  EXPECT_EQ(estimate(withoutAir, reference), estimate(full, reference));
  EXPECT_EQ(std::get<1>(estimate(scatteredOnly, reference)), std::get<1>(estimate(full, reference)));
  EXPECT_EQ(std::get<2>(estimate(scatteredOnly, reference)), std::get<1>(estimate(full, reference)))
      << "without a primary the total is the scattered dose";
  auto dose = std::make_unique<DoseGrid>(), sd = std::make_unique<DoseGrid>();
  EXPECT_THROW(estimateDose(withoutAir, *dose, *sd), std::logic_error) << "no reference to divide by";
  EXPECT_THROW(full.merge(withoutAir), std::logic_error);
}

TEST(DoseMomentsTest, TotalsOutsideTheFixedPointRangeAreRefused) {
  const double range = DoseMoments::kLargestBatchValue / DoseMoments::kScale;  // raw units
  for (double bad : {-1.0, std::nan(""), HUGE_VAL, range, 2 * range}) {
    DoseMoments m;
    EXPECT_THROW(m.addBatch(*batchWith(bad, 1.0)), std::overflow_error) << "dose " << bad;
    EXPECT_THROW(m.addBatch(*batchWith(1.0, bad)), std::overflow_error) << "reference " << bad;
  }
  DoseMoments m;
  // batchWith puts twice the value into a scattered cell.
  EXPECT_NO_THROW(m.addBatch(*batchWith(std::nextafter(range / 2, 0.0), std::nextafter(range, 0.0))));
}

// 64 batches whose values scatter by about 1e-3 around `cell` (primary and
// scattered alike) and `air`, in every range the tallies must hold, against
// the same statistics in long double. `raw` sums of the quantised values are
// checked exactly: a wrapped sum would be off by a power of two.
struct LargeTotals {
  const char* name;
  double cell, air;
};

void PrintTo(const LargeTotals& c, std::ostream* out) { *out << c.name; }

class DoseMomentsRange : public testing::TestWithParam<LargeTotals> {};

TEST_P(DoseMomentsRange, SumsAndEstimatesHoldAtTheLargestTotals) {
  const LargeTotals c = GetParam();
  DoseMoments m;
  long double p[kBatches], a[kBatches];
  for (int b = 0; b < kBatches; ++b) {
    p[b] = c.cell * (1.0 + 1e-3 * (((b * 7) % 11) - 5) / 5.0);
    a[b] = c.air * (1.0 + 1e-3 * (((b * 5) % 13) - 6) / 6.0);
    auto g = std::make_unique<BatchGrid>();
    g->at(1, 3, 2, 1) = static_cast<double>(p[b]);
    g->at(2, 3, 2, 1) = static_cast<double>(p[b]);
    g->kerma = static_cast<double>(a[b]);
    m.addBatch(*g);
  }
  long double P = 0, A = 0;
  u128 quantisedAir = 0;
  for (int b = 0; b < kBatches; ++b) {
    P += p[b], A += a[b];
    quantisedAir += static_cast<u128>(std::round(static_cast<double>(a[b]) * DoseMoments::kScale));
  }
  EXPECT_TRUE(m.airSum == quantisedAir) << c.name;
  long double v = 0;  // of P - R A, the delta method's numerator, per plane
  const long double R = P / A;
  for (int b = 0; b < kBatches; ++b) v += (p[b] - R * a[b]) * (p[b] - R * a[b]);
  v *= static_cast<long double>(kBatches) / (kBatches - 1);
  const double norm = 1.0 / (8.0 * 0.005);
  const double dose = static_cast<double>(R) * norm, sigma = static_cast<double>(std::sqrt(v) / A) * norm;

  auto d = std::make_unique<DoseGrid>(), sd = std::make_unique<DoseGrid>();
  std::vector<float> total(kTotalUncertaintyValues);
  ASSERT_TRUE(estimateDose(m, *d, *sd, total.data())) << c.name;
  EXPECT_GT(d->at(1, 3, 2, 1), 0.0f) << c.name;
  EXPECT_NEAR(d->at(1, 3, 2, 1), dose, 1e-6 * dose) << c.name;
  EXPECT_NEAR(d->at(2, 3, 2, 1), dose, 1e-6 * dose) << c.name;
  EXPECT_NEAR(sd->at(1, 3, 2, 1), sigma, 1e-4 * sigma) << c.name;
  // Primary and scattered are the same values: the total's sigma is twice
  // theirs (perfect correlation), not sqrt(2) times.
  const size_t cell = (size_t{1} * kDoseDepth + 0) * kDoseLateral + 2;  // iz 2, iy 1, ia 3
  EXPECT_NEAR(total[cell], 2 * sigma, 2e-4 * sigma) << c.name;
}

// The largest run the input accepts has 1E+18 histories, 1.6E+16 per batch.
// Its in-air reference per batch is at most that times the largest mu_tr E of
// a simulated bin (5 keV: 39.3 cm^2/g x 5 keV) times the weight of a ray (1 on
// an ordinary filter); any dose tally of the whole run is at most 1E+30, or the
// conditions are refused before the run, so a batch holds about 1/64 of it.
// The fixed-point range per batch value is 2^100 raw units (1.27E+30): a margin
// of about 80 over the largest batch of an accepted run. The second case is a
// reference that the earlier 64-bit sums accepted per batch and then wrapped.
INSTANTIATE_TEST_SUITE_P(Ranges, DoseMomentsRange,
                         testing::Values(LargeTotals{"an ordinary run", 10.0, 2.0},
                                         LargeTotals{"a reference beyond 64-bit sums", 3.0e12, 0x1p42},
                                         LargeTotals{"the largest accepted run", 1e30 / kBatches,
                                                     1e18 / kBatches * 39.29 * 5.0},
                                         LargeTotals{"the edge of the range", 0x1p100 * 0.99, 0x1p100 * 0.99}),
                         [](const testing::TestParamInfo<LargeTotals>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(DoseMomentsTest, TheLargestAcceptedRunHasAMarginInTheFixedPointRange) {
  const double largestBatch = 1e30 / kBatches;
  const double range = DoseMoments::kLargestBatchValue / DoseMoments::kScale;
  EXPECT_GT(range / largestBatch, 64.0);
  EXPECT_GT(range / (1e18 / kBatches * 39.29 * 5.0), 1e11) << "the in-air reference";
}

// The total dose's sigma comes from the batch values of primary + scattered,
// so it carries their covariance: above the quadrature of the two sigmas when
// they rise together, below it when one rises as the other falls, equal to it
// when they are uncorrelated. Each case against the same statistics computed
// directly on the batch sums.
TEST(DoseMomentsTest, TotalSigmaCarriesTheCovarianceOfPrimaryAndScattered) {
  struct Case {
    const char* name;
    double coupling;  // scattered's share of primary's deviation
    int order;        // sign of total sigma - quadrature
  } cases[] = {{"together", 0.8, +1}, {"opposed", -0.8, -1}, {"uncorrelated", 0.0, 0}};
  for (const Case& c : cases) {
    // Scattered = a share of primary's deviation plus a part of its own,
    // made orthogonal to that deviation over the 64 batches.
    double deviation[kBatches], own[kBatches], meanDeviation = 0;
    for (int b = 0; b < kBatches; ++b) {
      deviation[b] = 0.4 * (((b * 7) % 11) - 5);
      own[b] = 0.3 * ((b * 5) % 9 - 4);
      meanDeviation += deviation[b] / kBatches;
    }
    double along = 0, length = 0;
    for (int b = 0; b < kBatches; ++b) {
      along += own[b] * (deviation[b] - meanDeviation);
      length += (deviation[b] - meanDeviation) * (deviation[b] - meanDeviation);
    }
    DoseMoments m;
    double p[kBatches], s[kBatches];
    for (int b = 0; b < kBatches; ++b) {
      p[b] = 10.0 + deviation[b];
      s[b] = 6.0 + c.coupling * deviation[b] + own[b] - along / length * (deviation[b] - meanDeviation);
      auto g = std::make_unique<BatchGrid>();
      g->at(1, 5, 1, 7) = p[b];
      g->at(2, 5, 1, 7) = s[b];
      g->kerma = 2.0;
      m.addBatch(*g);
    }
    auto variance = [](const double* x) {
      double mean = 0, v = 0;
      for (int b = 0; b < kBatches; ++b) mean += x[b] / kBatches;
      for (int b = 0; b < kBatches; ++b) v += (x[b] - mean) * (x[b] - mean);
      return v * kBatches / (kBatches - 1);  // of the sum over the batches
    };
    double t[kBatches];
    for (int b = 0; b < kBatches; ++b) t[b] = p[b] + s[b];
    const double norm = 1.0 / (kBatches * 2.0 * 8.0 * 0.005);  // a constant reference
    auto d = std::make_unique<DoseGrid>(), sd = std::make_unique<DoseGrid>();
    std::vector<float> total(kTotalUncertaintyValues);
    ASSERT_TRUE(estimateDose(m, *d, *sd, total.data()));
    const float sigmaP = sd->at(1, 5, 1, 7), sigmaS = sd->at(2, 5, 1, 7);
    const float sigmaT = total[(0 * kDoseDepth + 6) * kDoseLateral + 4];
    EXPECT_NEAR(sigmaP, std::sqrt(variance(p)) * norm, 1e-5 * sigmaP) << c.name;
    EXPECT_NEAR(sigmaS, std::sqrt(variance(s)) * norm, 1e-5 * sigmaS) << c.name;
    EXPECT_NEAR(sigmaT, std::sqrt(variance(t)) * norm, 1e-5 * sigmaT) << c.name;
    const double quadrature = std::hypot(sigmaP, sigmaS);
    if (c.order > 0) {
      EXPECT_GT(sigmaT, 1.2 * quadrature) << c.name;
    } else if (c.order < 0) {
      EXPECT_LT(sigmaT, 0.8 * quadrature) << c.name;
    } else {
      EXPECT_NEAR(sigmaT, quadrature, 1e-4 * quadrature) << c.name;
    }
    EXPECT_EQ(total[(0 * kDoseDepth + 6) * kDoseLateral + 5], 0.0f) << "a cell without dose";
  }
}

// 2^26 increments of 0.1 (as a float) into one cell and the reference, in
// pieces of uneven size: the chunks reproduce the exact sum to 1E-9 relative
// (bound: 2^20 terms per chunk and 64 chunks, each rounding at most 2^-53),
// while a single-precision sum of the same increments stalls near 2^21.
TEST(BatchGridTest, ManySmallIncrementsKeepTheirSum) {
  auto grid = std::make_unique<BatchGrid>();
  const int64_t histories = int64_t{1} << 26;
  const float increment = 0.1f;
  int64_t largestPiece = 0, calls = 0;
  float single = 0.0f;
  for (int64_t left = histories, piece = 1; left > 0; piece = piece * 3 + 1) {
    const int64_t n = std::min(left, piece);
    runInChunks(*grid, n, [&](int64_t k) {
      largestPiece = std::max(largestPiece, k);
      ++calls;
      for (int64_t h = 0; h < k; ++h) {
        grid->chunk.at(2, 160, 20, 110) += increment;
        grid->chunk.kerma += increment;
        single += increment;
      }
    });
    EXPECT_LT(grid->chunkHistories, kChunkHistories);
    left -= n;
  }
  grid->flush();
  EXPECT_LE(largestPiece, kChunkHistories) << "no call runs past the end of a chunk";
  EXPECT_GT(calls, histories / kChunkHistories);
  const double exact = static_cast<double>(histories) * static_cast<double>(increment);
  EXPECT_NEAR(grid->at(2, 160, 20, 110), exact, 1e-9 * exact);
  EXPECT_NEAR(grid->kerma, exact, 1e-9 * exact);
  EXPECT_EQ(grid->chunk.at(2, 160, 20, 110), 0.0) << "the chunk is emptied into the totals";
  EXPECT_LT(single, 0.5 * exact) << "the fault this guards against";
}

// A work unit's totals (the flushed totals plus the running chunk, as flush
// adds them) are quantised once and added as integers; the grid is left
// clear for the next unit, whose chunk then starts afresh.
TEST(BatchSumsTest, UnitTotalsAreQuantisedOnceAndTheGridIsLeftClear) {
  auto grid = std::make_unique<BatchGrid>();
  BatchSums sums;
  grid->chunk.at(1, 1, 1, 1) = 1.1;
  grid->chunk.kerma = 0.7;
  grid->flush();
  grid->chunk.at(1, 1, 1, 1) = 0.3;
  grid->chunk.at(2, 160, 20, 110) = 1.0 / 3.0;
  grid->chunk.kerma = 0.2;
  grid->chunkHistories = 5;
  addUnit(*grid, sums);
  auto fixed = [](double raw) { return static_cast<u128>(std::round(raw * DoseMoments::kScale)); };
  EXPECT_EQ(sums.at(0), fixed(1.1 + 0.3));
  EXPECT_EQ(sums.at(kDoseCells - 1), fixed(1.0 / 3.0));
  EXPECT_EQ(sums.kerma, fixed(0.7 + 0.2));
  const double* totals = &grid->value[0][0][0][0];
  const double* chunk = &grid->chunk.value[0][0][0][0];
  EXPECT_TRUE(std::all_of(totals, totals + kDoseCells, [](double v) { return v == 0.0; }));
  EXPECT_TRUE(std::all_of(chunk, chunk + kDoseCells, [](double v) { return v == 0.0; }));
  EXPECT_EQ(grid->kerma + grid->chunk.kerma, 0.0);
  EXPECT_EQ(grid->chunkHistories, 0);
  EXPECT_FALSE(grid->flushed);

  // A second unit of the same batch, with only a running chunk.
  grid->chunk.at(1, 1, 1, 1) = 0.5;
  addUnit(*grid, sums);
  EXPECT_EQ(sums.at(0), fixed(1.1 + 0.3) + fixed(0.5));
  EXPECT_FALSE(sums.high) << "small values keep to the low words";

  grid->chunk.at(1, 2, 1, 1) = -1e-9;
  EXPECT_THROW(addUnit(*grid, sums), std::overflow_error) << "a negative total";
}

// A unit that marks what it writes (MarkedChunk) gives the same sums as one
// that does not, through both ways of scoring (a deposit at a point and a
// track through the folded cells), at the ends of blocks and of the planes;
// the marks are clear afterwards. The batch's sums keep marks of their own, by
// which a copy, a sum of parts and a clearing visit the written blocks alone.
TEST(BatchSumsTest, MarkedUnitsGiveTheSameSumsAndTheMarksFollowWhatWasWritten) {
  struct Write {
    int m, ia, iz, iy;
    double amount;
  };
  const Write writes[] = {{1, 1, 1, 1, 0.25},     {1, 64, 1, 1, 1.0 / 3.0}, {1, 65, 1, 1, 2.0},
                          {2, 160, 20, 110, 0.5}, {2, 1, 1, 1, 1e-3},       {1, 160, 20, 110, 7.0}};
  auto plain = std::make_unique<BatchGrid>();
  auto marked = std::make_unique<BatchGrid>();
  marked->marking = true;
  MarkedChunk chunk{*marked};
  for (const Write& w : writes) {
    plain->chunk.at(w.m, w.ia, w.iz, w.iy) += w.amount;
    chunk.at(w.m, w.ia, w.iz, w.iy) += w.amount;
  }
  // A track along the lateral axis of the scattered plane, through the
  // folded cells of each.
  for (int m = 1; m <= 2; ++m) {
    depositAlongSegment(foldedCells(plain->chunk, m, kDoseLateral, kDoseDepth), -3.05f, 0.55f, 1.2f, 1.0f, 0.0f, 0.0f,
                        6.0f, 0.5f);
    depositAlongSegment(foldedCells(chunk, m, kDoseLateral, kDoseDepth), -3.05f, 0.55f, 1.2f, 1.0f, 0.0f, 0.0f, 6.0f,
                        0.5f);
  }
  BatchSums fromPlain, fromMarked;
  addUnit(*plain, fromPlain);
  addUnit(*marked, fromMarked);
  for (size_t i = 0; i < kDoseCells; ++i) ASSERT_EQ(fromPlain.at(i), fromMarked.at(i)) << i;
  EXPECT_FALSE(marked->marking);
  EXPECT_TRUE(std::none_of(marked->marks, marked->marks + BatchGrid::kMarkBlocks, [](bool b) { return b; }));
  const double* rest = &marked->chunk.value[0][0][0][0];
  EXPECT_TRUE(std::all_of(rest, rest + kDoseCells, [](double v) { return v == 0.0; }));

  // Sums of parts and copies visit the marked blocks: the values are whole.
  BatchSums doubled(fromMarked);
  doubled.add(fromMarked);
  for (size_t i = 0; i < kDoseCells; ++i) ASSERT_EQ(doubled.at(i), 2 * fromPlain.at(i)) << i;
  doubled.clear();
  for (size_t i = 0; i < kDoseCells; ++i) ASSERT_EQ(doubled.at(i), 0u) << i;
  doubled.add(kDoseCells - 1, 9);
  EXPECT_EQ(doubled.at(kDoseCells - 1), 9u) << "cleared sums serve again";
}

// Quantising rounds half away from zero, as std::round, on both sides of the
// 64-bit shortcut (fixed-point values below 2^63).
TEST(BatchSumsTest, QuantisingRoundsAsStdRound) {
  const double scaled[] = {0.5,
                           std::nextafter(0.5, 0.0),
                           1.5,
                           2.5,
                           std::nextafter(2.5, 3.0),
                           0x1p52 - 0.5,
                           0x1p53 - 1.0,
                           std::nextafter(0x1p63, 0.0),
                           0x1p63,
                           0x1p100 + 0x1p48};
  auto grid = std::make_unique<BatchGrid>();
  for (size_t k = 0; k < std::size(scaled); ++k) grid->chunk.value[0][0][0][k] = scaled[k] / DoseMoments::kScale;
  BatchSums sums;
  addUnit(*grid, sums);
  for (size_t k = 0; k < std::size(scaled); ++k)
    EXPECT_EQ(sums.at(k), static_cast<u128>(std::round(scaled[k]))) << std::hexfloat << scaled[k];
}

// Sums past 2^64 carry into high words, which only then take memory; a copy
// and the sum of two parts keep them; the moments refuse a batch value of
// 2^120 or more, as they refuse a double total out of range.
TEST(BatchSumsTest, WideValuesCarryIntoHighWordsAndTheRangeIsKept) {
  const u128 two64 = static_cast<u128>(1) << 64;
  BatchSums part;
  part.add(0, two64 - 1);
  EXPECT_FALSE(part.high);
  part.add(0, 1);
  ASSERT_TRUE(part.high) << "a carry out of the low word";
  EXPECT_EQ(part.at(0), two64);
  part.add(7, (static_cast<u128>(1) << 100) + 3);
  EXPECT_EQ(part.at(7), (static_cast<u128>(1) << 100) + 3);
  EXPECT_EQ(part.at(8), 0u);
  BatchSums whole(part);
  whole.add(part);
  EXPECT_EQ(whole.at(0), 2 * two64);
  EXPECT_EQ(whole.at(7), (static_cast<u128>(1) << 101) + 6);
  EXPECT_EQ(part.at(0), two64) << "the copy holds words of its own";
  BatchSums small;
  small.add(3, 5);
  whole = small;
  EXPECT_EQ(whole.at(0), 0u) << "assigning a batch without high words clears them";
  EXPECT_EQ(whole.at(3), 5u);

  const u128 range = static_cast<u128>(DoseMoments::kLargestBatchValue);
  BatchSums edge;
  edge.add(0, range - 1);
  edge.kerma = range - 1;
  DoseMoments m;
  EXPECT_NO_THROW(m.addCells(edge, 0, kDosePlaneCells));
  EXPECT_NO_THROW(m.addReference(edge.kerma));
  edge.add(kDosePlaneCells, range);
  EXPECT_THROW(m.addCells(edge, 0, kDosePlaneCells), std::overflow_error) << "a scattered value at 2^120";
  EXPECT_THROW(m.addReference(range), std::overflow_error);
}

}  // namespace
