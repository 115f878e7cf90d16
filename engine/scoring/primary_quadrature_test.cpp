#include "primary_quadrature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "air_reference.h"
#include "batch_tally.h"
#include "interactions.h"
#include "parallel_estimate.h"
#include "parallel_run.h"
#include "seed_spread.h"
#include "synthetic_run.h"

namespace {

std::unique_ptr<RunState> syntheticRun(float histories) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, histories);
  return run;
}

// The computed primary of a run whose every stratum runs all its histories.
PrimaryQuadrature primaryOf(const RunState& run, const ElectronEnergyTable& electron, int threads,
                            double spacing = 0.005) {
  return expectedPrimaryDose(
      run.conditions, run.tables, run.phantom, electron, [](int64_t n) { return n; }, threads, spacing);
}

// The computed primary against the first flights the track-length estimator
// samples, on the same conditions: cell by cell in the central slab, z = (sampled
// - computed) / sigma, with sigma the sampled value's batch uncertainty (the
// quadrature's own error is far smaller). With the reference fixed, both are
// divided by the same number. Over some 10^4 correlated cells the mean of z^2
// has an sd of a few per cent; the band 0.85..1.15 misses a bias of a third of
// a sigma per cell (which raises it by about 0.1) only rarely, and a sound
// computation almost never falls outside it. Every region's primary mean must
// lie within 4 sigma (a false alarm about once in 10^4 per region).
// The same with the phantom standing in air (with an air ten times denser than
// real air, so that a ray's air is some 10 % of its attenuation): every ray's
// bins are attenuated on the way to the box as the source attenuates them.
// And with the rectangle field, whose rays are denser near the fan's middle
// and reach as far along the axis at its edge as at the middle: the arc's
// quadrature is a few per cent off there.
enum class AgreementCase { PhantomAlone, PhantomInAir, RectangleField };

class PrimaryQuadratureAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(PrimaryQuadratureAgreement, WithTheSampledFirstFlights) {
  auto run = syntheticRun(3.0e6f);
  if (GetParam() == AgreementCase::RectangleField) run->conditions.field = BeamField::Rectangle;
  if (GetParam() == AgreementCase::PhantomInAir) {
    run->phantom.airAround = true;
    for (int bin = 1; bin <= kSpectrumBins; ++bin)
      run->phantom.airAttenuation[bin] =
          10 * kAirDensity * interactionData(run->tables, 0.5f * static_cast<float>(bin)).total;
  }
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  const RunInputs inputs{run->conditions, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
  std::atomic<int64_t> done{0};
  DoseMoments sampled = runBatches(inputs, {.seed = 77, .threads = 2}, done);
  ComputedParts reference;
  reference.reference = 1.0e6;
  auto grids = std::make_unique<DoseGrid[]>(4);  // too large for the stack
  DoseGrid &dose = grids[0], &sigma = grids[1], &computedDose = grids[2], &computedSigma = grids[3];
  ASSERT_TRUE(estimateDose(sampled, dose, sigma, nullptr, reference));
  const RegionTable sampledRegions = estimateRegions(sampled, regions, dose, reference);

  auto primary = std::make_shared<PrimaryQuadrature>(primaryOf(*run, electron, 2));
  const DoseMoments computed(planesFor(true, true));
  ComputedParts parts = reference;
  parts.primary = primary;
  ASSERT_TRUE(estimateDose(computed, computedDose, computedSigma, nullptr, parts));
  const RegionTable computedRegions = estimateRegions(computed, regions, computedDose, parts);

  double peak = 0;
  for (double v : primary->value) peak = std::max(peak, v);
  const double outline = 1e-3 * peak / 1.0e6;  // normalised like the doses
  double sumZ2 = 0, sumZ = 0;
  int cells = 0;
  for (int iy = 1; iy <= kDoseDepth; ++iy)
    for (int ia = 1; ia <= kDoseLateral; ++ia) {
      const double s = sigma.at(1, ia, 1, iy);
      // Cells with a few scores are far from normal; cells on the body's
      // outline that hold only a sliver of tissue (a thousandth of the peak
      // dose) may fall between the rays.
      if (!(s > 0) || dose.at(1, ia, 1, iy) < 20 * s || computedDose.at(1, ia, 1, iy) < outline) continue;
      const double z = (dose.at(1, ia, 1, iy) - computedDose.at(1, ia, 1, iy)) / s;
      sumZ2 += z * z, sumZ += z, ++cells;
    }
  ASSERT_GT(cells, 5000);
  std::printf("central slab: %d cells, mean z %.4f, mean z^2 %.4f\n", cells, sumZ / cells, sumZ2 / cells);
  EXPECT_GT(sumZ2 / cells, 0.85);
  EXPECT_LT(sumZ2 / cells, 1.15);
  EXPECT_LT(std::fabs(sumZ / cells), 0.15);

  for (int r = 0; r < kRegionCount; ++r) {
    const RegionFigure& s = sampledRegions[r].primary;
    const RegionFigure& c = computedRegions[r].primary;
    ASSERT_TRUE(s.sd.has_value()) << kRegionNames[r];
    const double z = (s.value - c.value) / *s.sd;
    std::printf("%-12s sampled %.6g +- %.2g, computed %.6g, z %.2f\n", std::string(kRegionNames[r]).c_str(), s.value,
                *s.sd, c.value, z);
    EXPECT_LT(std::fabs(z), 4.0) << kRegionNames[r];
  }
}

// With the primary and the reference computed, the histories carry the
// scattered dose alone, and the reported sigma of the total must still match
// the spread of the totals over seeds: pooled over the central slab's cells
// (band 0.95..1.05, as for the sampled primary; the pooled ratio's own sd is
// near 0.005), and region by region (sd ratio 0.6..1.5 over 40 values: a
// false alarm about once in 10^5 per figure).
TEST(PrimaryQuadrature, ReportedUncertaintyMatchesTheSpreadOverSeeds) {
  const int seeds = 40;
  auto run = syntheticRun(30000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  RunInputs inputs{run->conditions, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
  inputs.computedReference = inputs.computedPrimary = true;
  const auto primary = std::make_shared<const PrimaryQuadrature>(primaryOf(*run, electron, 2));
  const double reference = expectedAirReference(run->conditions, run->tables, &run->phantom).value;
  struct Result {
    std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
    std::unique_ptr<DoseGrid> sd = std::make_unique<DoseGrid>();
    std::vector<float> total = std::vector<float>(kDosePlaneCells);
    RegionTable regions;
  };
  std::vector<Result> runs(seeds);
  for (int s = 0; s < seeds; ++s) {
    std::atomic<int64_t> done{0};
    DoseMoments moments = runBatches(inputs, {.seed = static_cast<uint64_t>(9000 + s), .threads = 2}, done);
    ComputedParts parts;
    parts.reference = reference;
    parts.primary = primary;
    ASSERT_TRUE(estimateDose(moments, *runs[s].dose, *runs[s].sd, runs[s].total.data(), parts));
    runs[s].regions = estimateRegions(moments, regions, *runs[s].dose, parts);
  }
  std::vector<const DoseGrid*> doses;
  std::vector<const float*> totals;
  for (const Result& r : runs) doses.push_back(r.dose.get()), totals.push_back(r.total.data());
  const auto [ratio, cells] = centralSlabTotalSpread(doses, totals);
  std::printf("computed primary: spread over seeds / reported sigma of the total, central slab: %.4f over %d cells\n",
              ratio, cells);
  EXPECT_GT(cells, 10000);
  EXPECT_GT(ratio, 0.95);
  EXPECT_LT(ratio, 1.05);
  std::vector<RegionTable> tables;
  for (const Result& r : runs) tables.push_back(r.regions);
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionSpread region = regionTotalSpread(tables, k);
    std::printf("  %-12s %.3f\n", std::string(kRegionNames[k]).c_str(), region.ratio);
    EXPECT_GT(region.ratio, 0.6) << kRegionNames[k];
    EXPECT_LT(region.ratio, 1.5) << kRegionNames[k];
  }
}

INSTANTIATE_TEST_SUITE_P(PrimaryQuadrature, PrimaryQuadratureAgreement,
                         testing::Values(AgreementCase::PhantomAlone, AgreementCase::PhantomInAir,
                                         AgreementCase::RectangleField),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                           return std::string(info.param == AgreementCase::PhantomInAir     ? "PhantomInAir"
                                              : info.param == AgreementCase::RectangleField ? "RectangleField"
                                                                                            : "PhantomAlone");
                         });

// The blocks of fan nodes are added in their own order, whichever thread ran
// them: the sums are the same to the bit on any number of threads.
TEST(PrimaryQuadrature, SameBitsOnAnyNumberOfThreads) {
  auto run = syntheticRun(1.0e6f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const PrimaryQuadrature one = primaryOf(*run, electron, 1, 0.05);
  const PrimaryQuadrature three = primaryOf(*run, electron, 3, 0.05);
  EXPECT_TRUE(one.value == three.value);
  EXPECT_TRUE(one.halfRule == three.halfRule);
  double total = 0;
  for (double v : one.value) total += v;
  EXPECT_GT(total, 0);
}

// Finer fan nodes leave a smaller error, and the error estimate of the coarse
// rule covers its distance from the fine one, in the mean square over the
// cells that matter.
TEST(PrimaryQuadrature, ErrorEstimateCoversTheChangeToAFinerRule) {
  auto run = syntheticRun(1.0e6f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const PrimaryQuadrature coarse = primaryOf(*run, electron, 2, 0.02);
  const PrimaryQuadrature fine = primaryOf(*run, electron, 2, 0.0025);
  double peak = 0;
  for (double v : fine.value) peak = std::max(peak, v);
  int cells = 0;
  double coarseError = 0, fineError = 0, actual = 0, estimated = 0;
  for (size_t i = 0; i < fine.value.size(); ++i) {
    if (fine.value[i] < 0.05 * peak) continue;
    ++cells;
    actual += std::pow(coarse.value[i] - fine.value[i], 2);
    estimated += std::pow(coarse.error(i), 2);
    coarseError += coarse.error(i) / fine.value[i];
    fineError += fine.error(i) / fine.value[i];
  }
  ASSERT_GT(cells, 10000);
  std::printf("mean relative error estimate: coarse %.2e, fine %.2e; coarse rule's actual / estimated rms error %.3f\n",
              coarseError / cells, fineError / cells, std::sqrt(actual / estimated));
  EXPECT_LT(fineError, 0.25 * coarseError);
  EXPECT_LT(actual, estimated);
}

TEST(PrimaryQuadrature, RefusesWhatItCannotTrace) {
  struct Case {
    const char* name;
    void (*change)(RunState&);
    bool refused;
  };
  const Case cases[] = {
      {"default conditions", [](RunState&) {}, false},
      {"cone beyond the middle slab",
       [](RunState& r) {
         r.conditions.beamWidthAxial = 30.0f;
         deriveBeamGeometry(r.conditions);
       },
       true},
      {"focus inside the phantom's reach",
       [](RunState& r) {
         r.conditions.focusDistance = 15.0f;
         deriveBeamGeometry(r.conditions);
       },
       true},
  };
  for (const Case& c : cases) {
    auto run = syntheticRun(1.0e5f);
    c.change(*run);
    EXPECT_EQ(!primaryQuadratureProblem(run->conditions, run->phantom).empty(), c.refused) << c.name;
  }
}

}  // namespace

// A run towards a target computes its primary once and scales it with the
// histories between rounds: the primary of a run whose every stratum has run
// four times its histories, scaled by a quarter, is the run's own, values and
// stated errors.
TEST(PrimaryQuadrature, ScalesWithTheHistoriesOfEveryStratum) {
  auto run = syntheticRun(4.0e6f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  ComputedParts fourfold;
  fourfold.primary = std::make_shared<const PrimaryQuadrature>(expectedPrimaryDose(
      run->conditions, run->tables, run->phantom, electron, [](int64_t n) { return 4 * n; }, 2, 0.05));
  fourfold.reference = 12.5;
  const PrimaryQuadrature once = primaryOf(*run, electron, 2, 0.05);
  const ComputedParts scaled = scaledParts(fourfold, 0.25);
  ASSERT_TRUE(scaled.reference.has_value());
  EXPECT_DOUBLE_EQ(*scaled.reference, 12.5 * 0.25);
  const PrimaryQuadrature& s = *scaled.primary;
  ASSERT_EQ(s.value.size(), once.value.size());
  double largest = 0;
  for (size_t i = 0; i < s.value.size(); ++i) {
    largest = std::max(largest, once.value[i]);
    ASSERT_NEAR(s.value[i], once.value[i], 1e-9 * (1 + std::fabs(once.value[i]))) << "cell " << i;
    ASSERT_NEAR(s.error(i), once.error(i), 1e-9 * (1 + std::fabs(once.error(i)))) << "cell " << i;
  }
  EXPECT_GT(largest, 0);
  EXPECT_EQ(s.relativeError, once.relativeError);
  // The parts scaled are left as they were.
  EXPECT_DOUBLE_EQ(*fourfold.reference, 12.5);
  EXPECT_NE(fourfold.primary->value, s.value);
}
