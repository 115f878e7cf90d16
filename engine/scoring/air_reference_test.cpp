#include "air_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "philox_stream.h"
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
    // The reference case's 10 mm beam: the rectangle's height at the fan's
    // edge of the window is just below the window's.
    {"32 cm x 10 mm", 60.0f, 32.0f, 1.0f, false},
};

std::unique_ptr<RunState> runWith(const Geometry& g, BeamField field = BeamField::Arc) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run);
  RunConditions& c = run->conditions;
  c.field = field;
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
  for (BeamField field : {BeamField::Arc, BeamField::Rectangle})
  for (const Geometry& g : kGeometries) {
    auto run = runWith(g, field);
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
// many rays of every bin, for both readings of the field: the same expected
// value within 3 sigma of the tally, with the tally's sigma below 0.1 %.
// The rectangle draws from the parallel mode's stream (the exact mode's has
// 14-bit steps).
TEST(AirReferenceQuadrature, AgreesWithTheSourcesTally) {
  for (BeamField field : {BeamField::Arc, BeamField::Rectangle})
  for (const Geometry& g : kGeometries) {
    if (field == BeamField::Arc && g.wx > 10) continue;  // the window's share of this fan needs too many rays
    auto run = runWith(g, field);
    PhiloxStream stream = philoxStream(3, 4, 1, 0);
    const int bins[] = {40, 90, 160};
    for (int bin : bins) {
      // A 32 cm fan sends 1 ray in 32 through the window.
      const int64_t n = field == BeamField::Arc ? 8000000 : g.wx > 10 ? 30000000 : 6000000;
      const FocusPosition focus = placeFocus(g.fcd, 4);
      double sum = 0, sumSquares = 0;
      for (int64_t i = 0; i < n; ++i) {
        AirSum air;
        PhotonState p;
        if (field == BeamField::Arc)
          startHistory(run->conditions, run->tables, run->phantom, focus, bin, run->random, air, p);
        else
          startHistory(run->conditions, run->tables, run->phantom, focus, bin, stream, air, p);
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

// Closed forms with no filtration (every weight 1): a beam inside the window
// sends every ray through it, mu_tr E per history under either reading; a
// wide rectangle whose height exceeds the window's everywhere sends the share
// of its solid angle that the window's rectangle takes, which the arc (its
// cone uniform in angle) does not.
TEST(AirReferenceQuadrature, ClosedFormsOfBothReadings) {
  const int bin = 120;
  for (BeamField field : {BeamField::Arc, BeamField::Rectangle}) {
    auto run = runWith({"inside the window", 60.0f, 0.8f, 0.6f, false}, field);
    for (int j = 0; j <= run->conditions.profileLastIndex + 2; ++j) run->conditions.profileThickness[j] = 0.0f;
    const double perRay = run->tables.airEnergyTransfer[bin] * 60.0;
    EXPECT_NEAR(airReferencePerHistory(run->conditions, run->tables, bin, 64), perRay, 1e-9 * perRay);
  }
  auto run = runWith({"wide", 50.0f, 30.0f, 8.0f, false}, BeamField::Rectangle);
  for (int j = 0; j <= run->conditions.profileLastIndex + 2; ++j) run->conditions.profileThickness[j] = 0.0f;
  // The solid angle of [0, x] x [0, y] on the plane at distance D.
  auto share = [](double d, double x, double y) { return std::atan(x * y / (d * std::sqrt(d * d + x * x + y * y))); };
  // The window's rays: |t| <= 0.5 and tan e <= 0.5 / D, whose crossing
  // height is 0.5 sqrt(D^2 + t^2) / D, not 0.5: integrated over t.
  const double d = 50.0;
  double window = 0;
  const int steps = 20000;
  for (int i = 0; i < steps; ++i) {
    const double t = (i + 0.5) * 0.5 / steps;
    // d/dt of the share of [0, t] x [0, h] at fixed h, for h = 0.5 sqrt(D^2 + t^2) / D.
    const double h = 0.5 * std::sqrt(d * d + t * t) / d;
    window += d * h / ((d * d + t * t) * std::sqrt(d * d + t * t + h * h)) * 0.5 / steps;
  }
  const double expected = run->tables.airEnergyTransfer[bin] * 60.0 * 2 * window / (2 * share(d, 15.0, 4.0));
  EXPECT_NEAR(airReferencePerHistory(run->conditions, run->tables, bin, 64), expected, 1e-7 * expected);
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
