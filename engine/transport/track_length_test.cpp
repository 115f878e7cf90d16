#include "track_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "parallel_run.h"
#include "run_plan.h"
#include "seed_spread.h"
#include "synthetic_run.h"

#include <cstdio>

namespace {

std::unique_ptr<RunState> syntheticRun(float histories) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, histories);
  return run;
}

// The tissue at a grid point, by the cell lookup of the transport.
int tissueAt(const PhantomMap& p, double X, double Y, double Z) {
  const int ix = findCell(p.columns, static_cast<float>(X));
  const int iy = findCell(p.rows, static_cast<float>(Y));
  const int iz = findCell(p.slabs, static_cast<float>(Z));
  if (ix > p.nx() || iy > p.ny() || iz > 3) return kTissueAir;
  return tissueOf(p, ix, iz, iy);
}

// A photon flown far enough to leave the grid scores, per unit score per
// length, exactly its path length in soft tissue and lung, cell by cell; the
// part of a dose cell that lies in air scores nothing. The phantom's last slab
// is made air, so that the dose cell 8.0 <= |z| < 8.5 straddles tissue (up to
// the slab plane at 8.2) and air.
TEST(TrackLength, ScoresThePathInTissueCellByCellAndNothingInAir) {
  auto run = syntheticRun(1000.0f);
  PhantomMap& phantom = run->phantom;
  for (int iy = 1; iy <= phantom.ny(); ++iy)
    for (int ix = 1; ix <= phantom.nx(); ++ix) phantom.code[iy][3][ix] = kTissueAir;
  const float q[4] = {0, 1.0f, 0.25f, 0.001293f};
  const DoseLimits limits = DoseLimits::of(phantom);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);

  struct Flight {
    float X, Y, Z;           // start, grid coordinates
    float cosTheta, cosPhi;  // direction: polar cosine to +y, azimuth cosine in x-z
  } flights[] = {
      {16.03f, 10.97f, 13.0f, 0.2f, 0.05f},  // mostly along +z through the centre into the air slab
      {0.5f, 9.0f, 11.0f, 0.31f, 0.93f},     // across the width, through both lungs
      {20.0f, 0.1f, 9.2f, 0.97f, -0.6f},     // front to back
  };
  for (const Flight& f : flights) {
    PhotonState photon{};
    photon.energy = 40.0f;
    photon.X = f.X, photon.Y = f.Y, photon.Z = f.Z;
    photon.cosTheta = f.cosTheta;
    photon.sinTheta = std::sqrt(1.0f - f.cosTheta * f.cosTheta);
    photon.cosPhi = f.cosPhi;
    photon.sinPhi = std::sqrt(1.0f - f.cosPhi * f.cosPhi);
    photon.ix = findCell(phantom.columns, photon.X);
    photon.iy = findCell(phantom.rows, photon.Y);
    photon.iz = findCell(phantom.slabs, photon.Z);
    photon.scatterClass = 1;
    PathTrace trace;
    ASSERT_TRUE(setUpPath(photon, 1000.0f, trace));
    photon.weight = 1.0f;
    auto dose = std::make_unique<DoseGrid>();
    const PhotonState start = photon;
    // The estimator's own flight observer, with a unit score per length: the
    // photoelectric coefficient 1 / E and no incoherent scattering.
    TrackLengthScoring<DoseGrid> scoring{*dose, phantom, electron, limits};
    InteractionData data{};
    data.photoelectric = 1.0f / photon.energy;
    EXPECT_FALSE(walkToInteraction(phantom, trace, q, photon, 1000.0f, NoStepCount{},
                                   [&](int tissue, float X, float Y, float Z, float length) {
                                     scoring(start, trace, data, tissue, X, Y, Z, length);
                                   }));
    scoring.endFlight(start, trace, data);

    // The same by dense sampling of the straight line to the box's side.
    const double d[3] = {trace.dX, trace.dY, trace.dZ}, s0[3] = {start.X, start.Y, start.Z};
    const double size[3] = {phantom.width, phantom.depth, phantom.length};
    double exit = 1e9;
    for (int k = 0; k < 3; ++k)
      if (d[k] != 0) exit = std::min(exit, ((d[k] > 0 ? size[k] : 0.0) - s0[k]) / d[k]);
    const int n = 400000;
    auto expected = std::make_unique<DoseGrid>();
    for (int i = 0; i < n; ++i) {
      const double t = (i + 0.5) * exit / n;
      const double X = s0[0] + t * d[0], Y = s0[1] + t * d[1], Z = s0[2] + t * d[2];
      const int tissue = tissueAt(phantom, X, Y, Z);
      if (tissue != kTissueSoft && tissue != kTissueLung) continue;
      const int ia = static_cast<int>(10.0 * std::fabs(X - 16.0)) + 1;
      const int iz = static_cast<int>(2.0 * std::fabs(Z - 10.0)) + 1;
      const int iy = static_cast<int>(10.0 * std::fabs(Y - 11.0)) + 1;
      if (ia <= limits.lateral && iy <= limits.depth && iz <= kDoseAxial) expected->at(1, ia, iz, iy) += exit / n;
    }
    // Each cell's sampled length is off by at most a sample at each end of a
    // piece; a folded cell may hold two pieces.
    const double tolerance = 4.0 * exit / n + 1e-5;
    double total = 0, expectedTotal = 0;
    for (int iz = 1; iz <= kDoseAxial; ++iz)
      for (int iy = 1; iy <= kDoseDepth; ++iy)
        for (int ia = 1; ia <= kDoseLateral; ++ia) {
          EXPECT_NEAR(dose->at(1, ia, iz, iy), expected->at(1, ia, iz, iy), tolerance)
              << "cell " << ia << "," << iz << "," << iy;
          total += dose->at(1, ia, iz, iy);
          expectedTotal += expected->at(1, ia, iz, iy);
          EXPECT_EQ(dose->at(2, ia, iz, iy), 0.0f) << "a primary scores as primary";
        }
    EXPECT_NEAR(total, expectedTotal, 1e-3 * expectedTotal);
    EXPECT_GT(total, 5.0) << "the flight crosses the body";
  }
}

// Region totals of a batch grid in raw units.
struct Region {
  const char* name;
  int m;  // 0 both classes, 1 primary, 2 scattered
  int iaMin, iaMax, iyMin, iyMax, izMin, izMax;
};
constexpr Region kRegions[] = {
    {"centre block, total", 0, 1, 10, 1, 10, 1, 1},       {"centre block, primary", 1, 1, 10, 1, 10, 1, 2},
    {"centre block, scattered", 2, 1, 10, 1, 10, 1, 2},   {"central slab, total", 0, 1, 160, 1, 110, 1, 1},
    {"surface, front and back", 0, 1, 5, 100, 110, 1, 4}, {"periphery, sides", 0, 150, 160, 1, 10, 1, 4},
    {"lungs' middle", 0, 65, 75, 5, 15, 1, 10},           {"far z (|z| >= 7.5 cm), total", 0, 1, 160, 1, 110, 16, 20},
    {"whole grid, primary", 1, 1, 160, 1, 110, 1, 20},    {"whole grid, scattered", 2, 1, 160, 1, 110, 1, 20},
};

double regionTotal(const BatchGrid& g, const Region& r) {
  double total = 0;
  for (int m = 1; m <= 2; ++m) {
    if (r.m != 0 && r.m != m) continue;
    for (int iz = r.izMin; iz <= r.izMax; ++iz)
      for (int iy = r.iyMin; iy <= r.iyMax; ++iy)
        for (int ia = r.iaMin; ia <= r.iaMax; ++ia) total += g.value[m - 1][iz - 1][iy - 1][ia - 1];
  }
  return total;
}

// Both estimators score the same histories (the same seed draws the same
// numbers, as transport is the same), so the batch-by-batch differences of
// their region totals have mean zero exactly when their expectations agree.
// Each region's mean difference must lie within 4 standard errors of zero: a
// false alarm about once in 16,000 regions, and the draws are fixed.
TEST(TrackLength, AgreesWithTheAnalogEstimatorOnRegionTotals) {
  auto run = syntheticRun(200000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RunInputs analog{run->conditions, run->tables, run->phantom, Estimator::Analog, nullptr};
  const RunInputs track{run->conditions, run->tables, run->phantom, Estimator::TrackLength, &electron};
  const int regions = static_cast<int>(std::size(kRegions));
  std::vector<double> difference(kBatches * regions), analogTotal(regions), trackTotal(regions);
  std::vector<double> analogSquares(regions), trackSquares(regions);
  auto grid = std::make_unique<BatchGrid>();
  std::atomic<int64_t> done{0};
  for (int b = 0; b < kBatches; ++b) {
    std::vector<double> a(regions);
    grid->clear();
    runBatch(analog, 77, b, *grid, done);
    const double analogKerma = grid->kerma;
    for (int r = 0; r < regions; ++r) a[r] = regionTotal(*grid, kRegions[r]);
    grid->clear();
    runBatch(track, 77, b, *grid, done);
    EXPECT_EQ(grid->kerma, analogKerma) << "the same sources";
    for (int r = 0; r < regions; ++r) {
      const double t = regionTotal(*grid, kRegions[r]);
      difference[b * regions + r] = a[r] - t;
      analogTotal[r] += a[r], analogSquares[r] += a[r] * a[r];
      trackTotal[r] += t, trackSquares[r] += t * t;
    }
  }
  for (int r = 0; r < regions; ++r) {
    double mean = 0, var = 0;
    for (int b = 0; b < kBatches; ++b) mean += difference[b * regions + r];
    mean /= kBatches;
    for (int b = 0; b < kBatches; ++b) var += std::pow(difference[b * regions + r] - mean, 2);
    const double standardError = std::sqrt(var / (kBatches - 1) / kBatches);
    EXPECT_GT(trackTotal[r], 0.0) << kRegions[r].name;
    EXPECT_LT(std::fabs(mean), 4.0 * standardError)
        << kRegions[r].name << ": analog " << analogTotal[r] << ", track-length " << trackTotal[r];
    // And the point of it: the track-length totals scatter far less.
    auto spread = [&](double sum, double squares) { return squares / kBatches - std::pow(sum / kBatches, 2); };
    EXPECT_LT(spread(trackTotal[r], trackSquares[r]), spread(analogTotal[r], analogSquares[r])) << kRegions[r].name;
  }
}

// 40 track-length runs with different seeds. The spread of every central-slab
// cell's values over the runs is compared with the sigma the runs report:
// sqrt(sum of sample variances / sum of mean reported variances) must lie in
// 0.95..1.05. A cell's sample variance of 40 values has a relative sd of
// sqrt(2 / 39) = 0.23; neighbouring cells share tracks, so fewer of the ~29000
// cells count as independent than for deposits at points, but the pooled
// ratio's own sd stays near 0.005 (measured below), so the band is some 10 sd
// wide: a false alarm is practically impossible, while a sigma off by a few
// per cent, as when the reference's uncertainty or covariance is dropped, is
// seen. The regions' figures get the same check one by one: each total's
// sample variance over 40 values against its mean reported variance, ratio
// of sds within 0.6..1.5 (chi-square tails of 39 degrees: a false alarm about
// once in 10^5 per figure).
TEST(TrackLength, ReportedUncertaintyMatchesTheSpreadOverSeeds) {
  const int seeds = 40;
  auto run = syntheticRun(30000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  const RunInputs inputs{run->conditions, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
  struct Result {
    std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
    std::unique_ptr<DoseGrid> sd = std::make_unique<DoseGrid>();
    RegionTable regions;
  };
  std::vector<Result> runs(seeds);
  for (int s = 0; s < seeds; ++s) {
    std::atomic<int64_t> done{0};
    const DoseMoments moments = runBatches(inputs, {static_cast<uint64_t>(5000 + s), 2}, done);
    ASSERT_TRUE(estimateDose(moments, *runs[s].dose, *runs[s].sd));
    runs[s].regions = estimateRegions(moments, regions, *runs[s].dose);
  }
  const SeedSpread spread = centralSlabSpreadOfRuns(runs);
  EXPECT_TRUE(spreadWithin(spread, 10000, 0.95, 1.05));
  std::printf("track-length: spread over seeds / reported sigma, central slab: %.4f over %d cells\n", spread.ratio,
              spread.cells);

  std::vector<RegionTable> tables;
  for (const Result& r : runs) tables.push_back(r.regions);
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionSpread region = regionTotalSpread(tables, k);
    EXPECT_GT(region.mean, 0.0) << kRegionNames[k];
    EXPECT_GT(region.ratio, 0.6) << kRegionNames[k];
    EXPECT_LT(region.ratio, 1.5) << kRegionNames[k];
    std::printf("  region %-12s %.4f +- %.4f (spread / sigma %.2f)\n", std::string(kRegionNames[k]).c_str(),
                region.mean, region.reported, region.ratio);
  }
}

}  // namespace
