// Rounds of a run towards a target uncertainty: their sizes, each batch's
// share of every stratum after every round, the measure that decides the
// end, and how the console shows them.
#include "target_rounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "batch_tally.h"
#include "parallel_dialogue.h"
#include "parallel_estimate.h"
#include "parallel_run.h"
#include "run_plan.h"
#include "run_progress.h"
#include "synthetic_run.h"

namespace {

TEST(TargetRounds, StrataGrowInProportionAndReachTheirFullCountAtTheCeiling) {
  struct Case {
    int64_t histories, planned, ceiling, expected;
  } cases[] = {
      {1000, 0, 5000, 0},
      {1000, 5000, 5000, 1000},
      {1000, 7000, 5000, 1000},
      {1000, 2500, 5000, 500},
      {1000, 4999, 5000, 999},
      {7, 1, 3, 2},
      {0, 10, 20, 0},
      {5, 0, 0, 0},
      // A stratum and a run of the largest accepted size: no overflow.
      {1000000000000000000, 999999999999999999, 1000000000000000000, 999999999999999999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stratumHistoriesAt(c.histories, c.planned, c.ceiling), c.expected)
        << c.histories << " at " << c.planned << " of " << c.ceiling;
}

TEST(TargetRounds, NextRoundAimsAtTheTargetWithinItsBounds) {
  struct Case {
    const char* name;
    int64_t planned, ceiling;
    double sigma, target;
    int64_t least, most;
  } cases[] = {
      // sigma 2x the target: 4x the histories, and the margin.
      {"twice the target", 1000000, 100000000, 2.0, 1.0, 4120000, 4120001},
      {"just above the target: at least the least growth", 1000000, 100000000, 1.001, 1.0, 1100000, 1100001},
      {"far off: at most the largest growth", 1000000, 100000000000, 100.0, 1.0, 64000000, 64000000},
      {"no dose in the centre yet", 1000000, 100000000000, INFINITY, 1.0, 64000000, 64000000},
      {"the ceiling bounds it", 1000000, 3000000, 2.0, 1.0, 3000000, 3000000},
      {"a run at its ceiling stays there", 3000000, 3000000, 2.0, 1.0, 3000000, 3000000},
      {"a tiny run still grows", 1, 100, 1.05, 1.0, 2, 2},
  };
  for (const Case& c : cases) {
    const int64_t next = nextRoundPlan(c.planned, c.ceiling, c.sigma, c.target);
    EXPECT_GE(next, c.least) << c.name;
    EXPECT_LE(next, c.most) << c.name;
  }
  struct Groups {
    const char* name;
    int64_t histories, groups;
  } groups[] = {
      {"the adult default: groups of about 2^20", 100000000, 96},
      {"a small run: eight groups", 80000, 8},
      {"fewer histories than eight groups", 5, 5},
      {"no histories", 0, 1},
      {"the largest accepted run: as many groups as the streams hold", 1000000000000000000, kMostGroups},
  };
  for (const Groups& g : groups) EXPECT_EQ(groupsOfTargetRun(g.histories), g.groups) << g.name;
}

// Rounds of groups of any sizes: after every round each batch run so far
// holds an equal share (up to one history) of every stratum, so the batch
// totals stay identically distributed, which the sigma from their spread
// needs; the strata grow in proportion, and a run that reaches the last group
// has run every history of the fixed-size run, no more.
TEST(TargetRounds, EveryBatchOfEveryRoundIsAnEqualShareAndTheLastEndsAtTheFixedRun) {
  RunConditions conditions;
  synthetic::fillConditions(conditions, 1234567.0f);
  const int64_t ceiling = historiesOfRun(conditions);
  const int64_t groups = groupsOfTargetRun(ceiling);
  ASSERT_EQ(groups, 8);
  int strata = 0;
  forEachUnit(conditions, [&](int, int, int64_t n) { strata += n > 0; });
  const std::vector<int64_t> ends = {1, 2, 5, groups};
  int64_t low = INT64_MAX, high = 0, run = 0, first = 0;
  for (int64_t last : ends) {
    const BatchSpan span{first, last, groups};
    for (int64_t b = 0; b < span.batches(); ++b) {
      const int64_t n = historiesOfSpanBatch(conditions, span, b);
      low = std::min(low, n), high = std::max(high, n), run += n;
    }
    int64_t expected = 0;
    forEachUnit(conditions, [&](int, int, int64_t n) { expected += stratumHistoriesAt(n, last, groups); });
    EXPECT_EQ(run, expected) << "after the round ending at group " << last;
    // One history per stratum at most between any two batches of the run.
    EXPECT_LE(high - low, strata) << "after the round ending at group " << last;
    first = last;
  }
  EXPECT_EQ(run, ceiling);
  EXPECT_GT(low, ceiling / (groups * kBatches) - strata);
}

// The measure is the mean over the centre region's cells of sigma/total
// (the cells of slabs 1..10 with |x|, |y| < 1 cm), with the total dose's own
// sigma at the cell's place in the order of its file (iz, iy, ia fastest).
TEST(TargetRounds, MeasureIsTheMeanRelativeSigmaOfTheCentreCells) {
  PhantomMap phantom;
  synthetic::fillAdultPhantom(phantom, 0.25f);
  const RegionCells regions = regionCells(phantom);
  ParallelEstimate e;
  EXPECT_TRUE(std::isinf(centreRelativeUncertainty(e, regions))) << "no dose at all";
  auto sigmaAt = [&](int ia, int iz, int iy) -> float& {
    return e.totalUncertainty[(size_t(iz - 1) * kDoseDepth + size_t(iy - 1)) * kDoseLateral + size_t(ia - 1)];
  };
  for (int iz = 1; iz <= kDoseAxial; ++iz)
    for (int iy = 1; iy <= kDoseDepth; ++iy)
      for (int ia = 1; ia <= kDoseLateral; ++ia) {
        e.dose->at(1, ia, iz, iy) = 1.0f, e.dose->at(2, ia, iz, iy) = 3.0f;
        // 50 % everywhere outside the centre region (which must not count).
        sigmaAt(ia, iz, iy) = 2.0f;
      }
  for (int iz = 1; iz <= 10; ++iz)
    for (int iy = 1; iy <= 10; ++iy)
      for (int ia = 1; ia <= 10; ++ia) sigmaAt(ia, iz, iy) = (ia <= 5 ? 0.04f : 0.12f);  // 1 % and 3 %
  EXPECT_NEAR(centreRelativeUncertainty(e, regions), 2.0, 1e-6);
  // A centre cell without dose is left out rather than counted as 0 or infinite.
  e.dose->at(1, 10, 1, 1) = e.dose->at(2, 10, 1, 1) = 0.0f;
  EXPECT_NEAR(centreRelativeUncertainty(e, regions), (500 * 1.0 + 499 * 3.0) / 999, 1e-6);
}

TEST(TargetRounds, ProgressAndDialogueShowTheUncertaintyBesideTheTimeLeft) {
  TargetProgress p{.target = 1.0};
  EXPECT_EQ(targetProgressReport(1000000, 0.0, p), "   1.00E+06 histories   σ -- → 1.00 %");
  EXPECT_EQ(targetProgressReport(1000000, 2.0, p), "   1.00E+06 histories   σ -- → 1.00 %    5.00E+05 histories/s")
      << "no time left before the first estimate";
  p.sigma = 1.43, p.expected = 2.1e7;
  EXPECT_EQ(targetProgressReport(1000000, 2.0, p),
            "   1.00E+06 histories   σ 1.43 % → 1.00 %    5.00E+05 histories/s   0:00:40 left");
  p.final = true;
  EXPECT_EQ(targetProgressReport(1000000, 2.0, p), "   1.00E+06 histories   σ 1.43 % → 1.00 %    5.00E+05 histories/s");
  p = {.target = 1.0, .sigma = INFINITY};
  EXPECT_NE(targetProgressReport(10, 1.0, p).find("σ no dose yet → 1.00 %"), std::string::npos);

  EXPECT_EQ(roundLine(2, 21000000, 0.98, 1.0), " Round 2: 2.10E+07 histories, σ 0.98 % (target 1.00 %)");
  EXPECT_EQ(targetEndLine(true, 0.98, 1.0, 21000000), " Target reached: σ 0.98 % ≤ 1.00 % after 2.10E+07 histories");
  EXPECT_EQ(targetEndLine(false, 1.23, 1.0, 1000),
            " History count reached: σ 1.23 %, target 1.00 % (1.00E+03 histories)");
  const RunShape fixed{1, 2, 1, 1000, 64, std::nullopt};
  EXPECT_EQ(parallelBanner(fixed), " Parallel mode: seed 1, 2 threads x 1 process, 1000 histories in 64 batches");
  RunShape targeted = fixed;
  targeted.target = 0.5;
  EXPECT_EQ(parallelBanner(targeted),
            " Parallel mode: seed 1, 2 threads x 1 process, up to 1000 histories in 64 batches, until the mean "
            "relative 1-sigma of the total dose over the centre region is at most 0.50 %");
}

}  // namespace
