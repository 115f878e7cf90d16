#include "air_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "source.h"
#include "synthetic_run.h"

namespace {

struct AirSum {
  double kerma = 0.0;
};

struct Geometry {
  const char* name;
  float fcd, wx, wz;  // focus distance, beam widths at the centre (cm)
  bool steepProfile;  // a filtration path that grows fast across the window
};

const Geometry kGeometries[] = {
    {"window inside a narrow beam", 60.0f, 2.0f, 1.2f, false},
    {"beam narrower than the window", 60.0f, 0.6f, 0.4f, false},
    {"steep filtration across the window", 50.0f, 1.5f, 1.3f, true},
};

std::unique_ptr<RunState> runWith(const Geometry& g) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run);
  RunConditions& c = run->conditions;
  if (g.steepProfile)
    for (int j = 1; j <= c.profileLastIndex + 2; ++j) c.profileThickness[j] = 0.3f + 1.0f * c.profilePosition[j];
  c.focusDistance = g.fcd;
  c.beamWidthRotation = g.wx;
  c.beamWidthAxial = g.wz;
  deriveBeamGeometry(c);
  return run;
}

// Doubling the nodes changes the run's expected reference by far less than
// 1E-5 of itself once the rule has a few nodes per piece, and the accepted
// rule agrees with a much finer one.
TEST(AirReferenceQuadrature, ConvergesAsTheRuleIsRefined) {
  for (const Geometry& g : kGeometries) {
    auto run = runWith(g);
    const AirQuadrature q = expectedAirReference(run->conditions, run->tables);
    ASSERT_GT(q.value, 0.0) << g.name;
    EXPECT_LT(q.relativeError, 1e-5) << g.name;
    double fine = 0;
    forEachUnit(run->conditions, [&](int, int bin, int64_t n) {
      fine += static_cast<double>(n) * airReferencePerHistory(run->conditions, run->tables, bin, 1024);
    });
    EXPECT_NEAR(q.value, fine, 1e-6 * fine) << g.name;
  }
}

// The quadrature against the reference tallied by the source itself over
// many rays of every bin: the same expected value within 3 sigma of the
// tally, with the tally's sigma below 0.1 %.
TEST(AirReferenceQuadrature, AgreesWithTheSourcesTally) {
  for (const Geometry& g : kGeometries) {
    auto run = runWith(g);
    const int bins[] = {40, 90, 160};
    for (int bin : bins) {
      const int64_t n = 8000000;
      const FocusPosition focus = placeFocus(g.fcd, 4);
      double sum = 0, sumSquares = 0;
      for (int64_t i = 0; i < n; ++i) {
        AirSum air;
        PhotonState p;
        startHistory(run->conditions, run->tables, run->phantom, focus, bin, run->random, air, p);
        sum += air.kerma;
        sumSquares += air.kerma * air.kerma;
      }
      const double mean = sum / n;
      const double sigma = std::sqrt((sumSquares / n - mean * mean) / (n - 1));
      const double expected = airReferencePerHistory(run->conditions, run->tables, bin, 64);
      ASSERT_GT(mean, 0.0) << g.name << " bin " << bin;
      EXPECT_LT(sigma / mean, 1e-3) << g.name << " bin " << bin;
      EXPECT_NEAR(expected, mean, 3 * sigma) << g.name << " bin " << bin;
      if (std::getenv("AIR_REFERENCE_TABLE"))
        std::printf("%-36s bin %3d quadrature %.7e tally %.7e sigma %.2e (%+.2f sigma)\n", g.name, bin, expected, mean,
                    sigma / mean, (mean - expected) / sigma);
    }
  }
}

// Only the histories that ran count: a run stopped at a fraction of its
// strata's histories expects that fraction of the reference (up to the
// truncation of each stratum's count).
TEST(AirReferenceQuadrature, FollowsTheHistoriesRun) {
  auto run = runWith(kGeometries[0]);
  run->conditions.historyCount = 1e7f;
  const double whole = expectedAirReference(run->conditions, run->tables).value;
  const double half = expectedAirReference(run->conditions, run->tables, [](int64_t n) { return n / 2; }).value;
  const double none = expectedAirReference(run->conditions, run->tables, [](int64_t) { return int64_t{0}; }).value;
  EXPECT_NEAR(half / whole, 0.5, 1e-3);
  EXPECT_EQ(none, 0.0);
}

}  // namespace
