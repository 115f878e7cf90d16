#include "source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>
#include <memory>

#include "philox_stream.h"
#include "synthetic_run.h"

namespace {

std::unique_ptr<RunState> syntheticRun() {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run);
  return run;
}

// A profile with the same path length everywhere: every ray has weight 1.
void flattenProfile(RunConditions& c) {
  for (int j = 0; j <= c.profileLastIndex + 2; ++j) c.profileThickness[j] = j == 0 ? 0.0f : 0.5f;
}

void setBeam(RunConditions& c, float fcd, float wx, float wz) {
  c.focusDistance = fcd;
  c.beamWidthRotation = wx;
  c.beamWidthAxial = wz;
  deriveBeamGeometry(c);
}

TEST(PlaceFocus, NinePositionsOfAQuarterRotation) {
  for (int k = 1; k <= 9; ++k) {
    const FocusPosition f = placeFocus(60.0f, k);
    const double a = (10.0 * k - 5.0) * 3.14159265358979 / 180.0;
    EXPECT_NEAR(f.angle, a, 2e-6) << k;
    EXPECT_NEAR(f.xs, 60.0 * std::sin(a), 1e-4) << k;
    EXPECT_NEAR(f.ys, -60.0 * std::cos(a), 1e-4) << k;
  }
}

TEST(FiltrationWeight, InterpolatesThePathLengthAndHoldsTheLastRow) {
  auto run = syntheticRun();
  const RunConditions& c = run->conditions;
  const int bin = 80;
  const double mu = run->tables.filterAttenuation[bin];
  auto pathAt = [](double u) { return 0.3 + 0.004 * u * u; };  // exact at the rows
  struct Case {
    float u;
    double path;
  } cases[] = {
      {0.0f, 0.3},                                                // the central ray: weight 1
      {3.0f, pathAt(3.0)},                                        // on a row
      {3.25f, pathAt(3.0) + 0.25 * (pathAt(4.0) - pathAt(3.0))},  // between rows
      {20.0f, pathAt(20.0)},                                      // the last row of the file
      {22.5f, pathAt(20.0)},                                      // the added row holds it
      {25.0f, pathAt(20.0)},
      {40.0f, pathAt(20.0)},  // beyond every row
  };
  for (const Case& k : cases)
    EXPECT_NEAR(filtrationWeight(c, run->tables, k.u, bin), std::exp(-(k.path - 0.3) * mu), 2e-6) << "u = " << k.u;
  EXPECT_EQ(filtrationWeight(c, run->tables, 0.0f, bin), 1.0f);
  EXPECT_TRUE(profileCoversBeam(c));
  RunConditions narrow = c;
  setBeam(narrow, 60.0f, 60.0f, 5.0f);
  EXPECT_FALSE(profileCoversBeam(narrow)) << "half of 60 cm is beyond the profile's 25 cm";
}

TEST(FiltrationWeight, RowsAtEqualDistancesDoNotDivideByZero) {
  auto run = syntheticRun();
  RunConditions c = run->conditions;
  c.profilePosition[1] = 0.0f;  // row 1 at the same distance as row 0
  c.profilePosition[2] = 0.0f;  // and row 2 as well
  for (float u : {0.0f, 0.5f, 1.5f}) {
    const float w = filtrationWeight(c, run->tables, u, 60);
    EXPECT_TRUE(std::isfinite(w) && w > 0.0f) << u;
  }
  EXPECT_EQ(filtrationWeight(c, run->tables, 0.0f, 60), 1.0f);
}

// An independent entry calculation in double precision: the ray from the
// focus through the aim point, cut with the box by the slab method.
struct Entry {
  bool hit;
  double x, y;
  double margin;  // how far the ray passes from the nearest corner of the box
};

Entry entryOf(double xs, double ys, double px, double py, double hw, double hd) {
  const double ux = px - xs, uy = py - ys;
  double enter = -1e300, leave = 1e300;
  const double lo[2] = {-hw, -hd}, hi[2] = {hw, hd}, o[2] = {xs, ys}, u[2] = {ux, uy};
  for (int a = 0; a < 2; ++a) {
    if (u[a] == 0) {
      if (o[a] < lo[a] || o[a] > hi[a]) return {false, 0, 0, 1};
      continue;
    }
    double t0 = (lo[a] - o[a]) / u[a], t1 = (hi[a] - o[a]) / u[a];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  const double n = std::hypot(ux, uy);
  double margin = 1e300;
  for (double cx : {-hw, hw})
    for (double cy : {-hd, hd}) margin = std::min(margin, std::fabs((cx - xs) * uy - (cy - ys) * ux) / n);
  if (enter > leave || leave < 0) return {false, 0, 0, margin};
  return {true, xs + enter * ux, ys + enter * uy, margin};
}

TEST(StartHistory, EntersTheBoxWhereTheRayMeetsItAndMissesOtherwise) {
  auto run = syntheticRun();
  const PhantomMap& ph = run->phantom;
  const int bin = 120;
  for (float fcd : {20.0f, 60.0f}) {
    setBeam(run->conditions, fcd, 40.0f, 5.0f);
    const RunConditions& c = run->conditions;
    for (int k = 1; k <= 9; ++k) {
      const FocusPosition focus = placeFocus(fcd, k);
      int hits = 0, expectedHits = 0, wrong = 0;
      for (int n = 0; n < 3000; ++n) {
        RandomState before = run->random;
        const double r1 = drawUniform(before), r2 = drawUniform(before);
        const double phi = (r1 - 0.5) * c.fanAngle, theta = r2 * c.coneHalfAngle;
        const double t = fcd * std::tan(phi);
        const Entry e = entryOf(focus.xs, focus.ys, t * std::cos(focus.angle), t * std::sin(focus.angle), ph.halfWidth,
                                ph.halfDepth);
        PhotonState p{};
        const bool hit = startHistory(run->conditions, run->tables, run->phantom, focus, bin, run->random, run->air, p);
        EXPECT_EQ(std::memcmp(&before, &run->random, sizeof before), 0) << "exactly two draws";
        if (e.margin < 1e-3) continue;  // grazing a corner: rounding decides
        expectedHits += e.hit;
        hits += hit;
        if (!hit || !e.hit) {
          wrong += hit != e.hit;
          continue;
        }
        const double ze = std::tan(theta) * std::hypot(e.x - focus.xs, e.y - focus.ys);
        const double dx = e.x - focus.xs, dy = e.y - focus.ys, d = std::sqrt(dx * dx + dy * dy + ze * ze);
        const bool ok = std::fabs(p.X - (e.x + ph.halfWidth)) < 1e-3 && std::fabs(p.Y - (e.y + ph.halfDepth)) < 1e-3 &&
                        std::fabs(p.Z - (ze + 10.0)) < 1e-3 && std::fabs(p.sinTheta * p.cosPhi - dx / d) < 1e-5 &&
                        std::fabs(p.cosTheta - dy / d) < 1e-5 && std::fabs(p.sinTheta * p.sinPhi - ze / d) < 1e-5 &&
                        p.ix == findCellLinear(ph.columns, p.X) && p.iy == findCellLinear(ph.rows, p.Y) && p.iz == 2 &&
                        p.energy == 60.0f && p.scatterClass == 1 &&
                        std::fabs(p.weight - filtrationWeight(c, run->tables, std::fabs(float(t)), bin)) < 1e-5;
        wrong += !ok;
        if (!ok && wrong < 4)
          ADD_FAILURE() << "FCD " << fcd << " part " << k << ": entry (" << p.X << ", " << p.Y << ", " << p.Z
                        << "), expected (" << e.x + ph.halfWidth << ", " << e.y + ph.halfDepth << ", " << ze + 10.0
                        << ")";
      }
      EXPECT_EQ(wrong, 0) << "FCD " << fcd << " part " << k;
      EXPECT_EQ(hits, expectedHits) << "FCD " << fcd << " part " << k;
      EXPECT_GT(expectedHits, 0) << "FCD " << fcd << " part " << k;
    }
  }
}

TEST(StartHistory, TalliesTheAirReferenceForRaysThroughTheCentre) {
  struct Case {
    const char* name;
    float wx, wz;
    double fraction;  // expected share of histories tallied
  } cases[] = {
      // Every ray of a 1 cm x 1 cm beam passes within 0.5 cm of the centre.
      {"narrow beam", 1.0f, 1.0f, 1.0},
      // |t| <= 0.5 for 2 atan(0.5/60) of the fan 2 atan(20/60); 60 tan(theta)
      // <= 0.5 for atan(0.5/60) of the half cone atan(2.5/60).
      {"default beam", 40.0f, 5.0f,
       std::atan(0.5 / 60) / std::atan(20.0 / 60) * std::atan(0.5 / 60) / std::atan(2.5 / 60)},
  };
  for (const Case& k : cases) {
    auto run = syntheticRun();
    flattenProfile(run->conditions);
    setBeam(run->conditions, 60.0f, k.wx, k.wz);
    const int bin = 100, n = 200000;
    const FocusPosition focus = placeFocus(60.0f, 3);
    const float perRay = run->tables.airEnergyTransfer[bin] * 1.0f * 50.0f;
    int tallied = 0, wrongAmount = 0;
    for (int i = 0; i < n; ++i) {
      PhotonState p;
      run->air.kerma = 0.0f;
      const bool hit = startHistory(run->conditions, run->tables, run->phantom, focus, bin, run->random, run->air, p);
      tallied += run->air.kerma != 0.0f;
      wrongAmount += run->air.kerma != 0.0f && (!hit || run->air.kerma != perRay);
    }
    const double expected = n * k.fraction;
    const double sd = std::sqrt(n * k.fraction * (1 - k.fraction));
    EXPECT_NEAR(tallied, expected, 4.5 * sd + 0.5) << k.name;
    EXPECT_EQ(wrongAmount, 0) << k.name << ": each tally adds mu_tr * w * E of a ray that entered";
  }
}

// The rectangle field. A direction uniform per unit solid angle meets the
// plane through the centre perpendicular to the central ray at (t, zeta) with
// the density D / (D^2 + t^2 + zeta^2)^(3/2) / Omega over the rectangle |t| <=
// U, 0 <= zeta <= V (zeta = tan e sqrt(D^2 + t^2)); its integral over [0, x]
// x [0, y] is atan(x y / (D sqrt(D^2 + x^2 + y^2))).
double rectangleShare(double d, double x0, double x1, double y0, double y1) {
  auto f = [d](double x, double y) { return std::atan(x * y / (d * std::sqrt(d * d + x * x + y * y))); };
  return f(x1, y1) - f(x0, y1) - f(x1, y0) + f(x0, y0);
}

struct FieldGeometry {
  const char* name;
  float fcd, wx, wz;  // focus distance, beam widths at the centre (cm)
};

// The reference case's fan over 32 cm at 60 cm with 10 and 80 mm, and a
// short, wide beam whose rejection step matters (it keeps 89 % at the edge).
const FieldGeometry kFields[] = {
    {"32 cm x 10 mm at 60 cm", 60.0f, 32.0f, 1.0f},
    {"32 cm x 80 mm at 60 cm", 60.0f, 32.0f, 8.0f},
    {"40 cm x 20 cm at 20 cm", 20.0f, 40.0f, 20.0f},
};

// The chi-square of rays sampled by `sample` (giving t and tan e) on a grid
// of 12 x 8 cells of the rectangle against the density above. The quantile
// of 1 - 1E-3 (Wilson-Hilferty): a sound sampler fails one geometry in a
// thousand seeds.
template <class Sample>
void rectangleChiSquare(const RunConditions& c, Sample&& sample, double& chi2, double& limit) {
  constexpr int kAcross = 12, kAlong = 8, kRays = 1200000;
  const double d = c.focusDistance, u = c.halfWidthRotation, v = c.halfWidthAxial;
  std::vector<double> counts(kAcross * kAlong, 0.0);
  for (int n = 0; n < kRays; ++n) {
    float t, tanCone;
    sample(t, tanCone);
    const double zeta = tanCone * std::sqrt(d * d + double(t) * t);
    const int i = std::clamp(static_cast<int>((t + u) / (2 * u) * kAcross), 0, kAcross - 1);
    const int j = std::clamp(static_cast<int>(zeta / v * kAlong), 0, kAlong - 1);
    counts[i * kAlong + j] += 1;
  }
  const double omega = rectangleShare(d, -u, u, 0, v);
  chi2 = 0;
  for (int i = 0; i < kAcross; ++i)
    for (int j = 0; j < kAlong; ++j) {
      const double expected = kRays * rectangleShare(d, -u + 2 * u * i / kAcross, -u + 2 * u * (i + 1) / kAcross,
                                                     v * j / kAlong, v * (j + 1) / kAlong) / omega;
      chi2 += (counts[i * kAlong + j] - expected) * (counts[i * kAlong + j] - expected) / expected;
    }
  const double dof = kAcross * kAlong - 1, z = 3.0902;
  limit = dof * std::pow(1 - 2 / (9 * dof) + z * std::sqrt(2 / (9 * dof)), 3);
}

TEST(RectangleField, RaysAreUniformPerSolidAngleInThePyramid) {
  for (const FieldGeometry& g : kFields) {
    auto run = syntheticRun();
    setBeam(run->conditions, g.fcd, g.wx, g.wz);
    run->conditions.field = BeamField::Rectangle;
    PhiloxStream random = philoxStream(7, 3, 100, 0);
    double chi2 = 0, limit = 0;
    rectangleChiSquare(
        run->conditions, [&](float& t, float& tanCone) { sampleRectangleRay(run->conditions, random, t, tanCone); },
        chi2, limit);
    EXPECT_LT(chi2, limit) << g.name;
    // The same test tells the arc apart: its rays thin out toward the fan's
    // edge along the axis by cos(fan angle).
    const RunConditions& c = run->conditions;
    double arcChi2 = 0;
    rectangleChiSquare(
        c,
        [&](float& t, float& tanCone) {
          const float fan = (drawUniform(random) - 0.5f) * c.fanAngle;
          t = c.focusDistance * std::tan(fan);
          tanCone = std::tan(drawUniform(random) * c.coneHalfAngle);
        },
        arcChi2, limit);
    EXPECT_GT(arcChi2, 3 * limit) << g.name << ": the test would not see the arc";
  }
}

// startHistory takes its ray from sampleRectangleRay with the rectangle field
// (the same draws give the same ray) and stays within the rectangle: the
// photon's direction crosses the centre's plane inside it.
TEST(RectangleField, StartHistoryFollowsTheSampledRay) {
  auto run = syntheticRun();
  setBeam(run->conditions, 60.0f, 32.0f, 8.0f);
  RunConditions& c = run->conditions;
  c.field = BeamField::Rectangle;
  int hits = 0;
  for (int part : {1, 5, 9}) {
    const FocusPosition focus = placeFocus(c.focusDistance, part);
    PhiloxStream random = philoxStream(11, part, 80, 0);
    for (int n = 0; n < 20000; ++n) {
      PhiloxStream copy = random;
      float t, tanCone;
      sampleRectangleRay(c, copy, t, tanCone);
      PhotonState p{};
      AirReference air;
      const bool hit = startHistory(c, run->tables, run->phantom, focus, 80, random, air, p);
      ASSERT_EQ(std::memcmp(&copy, &random, sizeof copy), 0) << "the same draws";
      if (!hit) continue;
      ++hits;
      // The direction in centred coordinates, and its crossing of the plane
      // through the centre perpendicular to the central ray.
      const double dx = p.sinTheta * p.cosPhi, dy = p.cosTheta, dz = p.sinTheta * p.sinPhi;
      const double along = -(dx * focus.xs + dy * focus.ys) / c.focusDistance;
      const double across = dx * focus.cosAngle + dy * focus.sinAngle;
      const double tAt = c.focusDistance * across / along, zetaAt = c.focusDistance * dz / along;
      ASSERT_NEAR(tAt, t, 2e-3) << part << " " << n;
      ASSERT_NEAR(zetaAt, tanCone * std::hypot(c.focusDistance, double(t)), 2e-4) << part << " " << n;
      ASSERT_LE(std::fabs(tAt), c.halfWidthRotation + 2e-3);
      ASSERT_LE(zetaAt, c.halfWidthAxial + 2e-4);
      ASSERT_GE(zetaAt, -1e-6);
    }
  }
  EXPECT_GT(hits, 30000);
}

}  // namespace
