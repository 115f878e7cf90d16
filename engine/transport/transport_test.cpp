#include "transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "source.h"
#include "synthetic_run.h"

namespace {

// A slab of 30 rows of 0.2 cm (6 cm deep), wide and long enough that a photon
// entering its face Y = 0 near the middle can only leave through Y = 6.
// `rowTissue(iy)` gives the tissue of each row.
template <class RowTissue>
std::unique_ptr<PhantomMap> slabPhantom(RowTissue rowTissue, float lungDensity) {
  auto p = std::make_unique<PhantomMap>();
  p->width = 22.2f, p->halfWidth = 11.1f, p->depth = 6.0f, p->halfDepth = 3.0f;
  synthetic::setAxis(p->columns, 111, 0.2f, 0, 0.0f, p->width);
  synthetic::setAxis(p->rows, 30, 0.2f, 0, 0.0f, p->depth);
  p->slabs.count = 3;
  p->slabs.width[1] = 1.8f, p->slabs.width[2] = 16.4f, p->slabs.width[3] = 1.8f;
  buildEdges(p->slabs, 20.0f);
  p->density[1] = 1.0f, p->density[2] = lungDensity, p->density[3] = kAirDensity;
  for (int iy = 1; iy <= 30; ++iy)
    for (int iz = 1; iz <= 3; ++iz)
      for (int ix = 1; ix <= 111; ++ix) p->code[iy][iz][ix] = static_cast<int8_t>(rowTissue(iy));
  return p;
}

PhotonState enteringPhoton(const PhantomMap& p, float energy) {
  PhotonState s{};
  s.energy = energy;
  s.cosTheta = 0.95f;
  s.sinTheta = std::sqrt(1.0f - 0.95f * 0.95f);
  s.cosPhi = 0.6f, s.sinPhi = 0.8f;
  s.X = 11.13f, s.Y = 0.0f, s.Z = 10.05f;
  s.ix = findCell(p.columns, s.X), s.iy = findCell(p.rows, s.Y), s.iz = findCell(p.slabs, s.Z);
  s.weight = 1.0f, s.scatterClass = 1;
  return s;
}

TEST(Walk, UnscatteredTransmissionThroughASlabIsExponential) {
  struct Case {
    const char* name;
    int (*tissue)(int);
    double thickness[4];  // cm of each tissue code crossed along Y
    float energy;
  } cases[] = {
      {"soft tissue", [](int) { return 1; }, {0, 6, 0, 0}, 60.0f},
      {"soft tissue, 30 keV", [](int) { return 1; }, {0, 6, 0, 0}, 30.0f},
      {"lung", [](int) { return 2; }, {0, 0, 6, 0}, 60.0f},
      {"air", [](int) { return 3; }, {0, 0, 0, 6}, 60.0f},
      {"soft, lung and air layers", [](int iy) { return iy <= 10   ? 1
                                                        : iy <= 20 ? 2
                                                                   : 3; }, {0, 2, 2, 2}, 40.0f},
  };
  InteractionTables tables;
  synthetic::fillTables(tables);
  for (const Case& c : cases) {
    const float lungDensity = 0.25f;
    const auto phantom = slabPhantom(c.tissue, lungDensity);
    const InteractionData data = interactionData(tables, c.energy);
    const TissueAttenuation att = tissueAttenuation(*phantom, data.total);
    const PhotonState start = enteringPhoton(*phantom, c.energy);
    const double cosine = start.cosTheta;
    double opticalDepth = 0;
    for (int code = 1; code <= 3; ++code)
      opticalDepth += double(phantom->density[code]) * data.total * c.thickness[code] / cosine;
    const double expected = std::exp(-opticalDepth);

    RandomState random;
    seedGenerator(random);
    const int n = 40000;
    int passed = 0, misplaced = 0;
    for (int i = 0; i < n; ++i) {
      float r;
      do r = drawUniform(random);
      while (!(r > 0.0f));
      const float s = -std::log(r) / att.mu[1];
      PhotonState p = start;
      PathTrace trace;
      ASSERT_TRUE(setUpPath(p, s, trace));
      if (!walkToInteraction(*phantom, trace, att.q, p, s)) {
        ++passed;
        continue;
      }
      // The interaction point lies on the path, where the tissue crossed
      // amounts to the free path s in unit-density soft tissue.
      double depth = 0;
      for (int iy = 1; iy <= 30; ++iy) {
        const double lo = 0.2 * (iy - 1), hi = std::min(0.2 * iy, double(p.Y));
        if (hi > lo) depth += phantom->density[c.tissue(iy)] * (hi - lo) / cosine;
      }
      // The path's traces are set up from the displacement over s, which in
      // thin air is small against the coordinates: their slopes then carry a
      // rounding of about one unit in the last place of X over s * dX.
      const double along = (p.Y - start.Y) / cosine;
      const double slack = 1e-4 + 1e-5 * along / s;
      const bool onPath = std::fabs(p.X - (start.X + along * start.sinTheta * start.cosPhi)) < slack &&
                          std::fabs(p.Z - (start.Z + along * start.sinTheta * start.sinPhi)) < slack;
      if (!onPath || std::fabs(depth - s) > 2e-5 * s + 2e-5) ++misplaced;
    }
    const double sd = std::sqrt(n * expected * (1 - expected));
    EXPECT_NEAR(passed, n * expected, 4.5 * sd + 0.5) << c.name;
    EXPECT_EQ(misplaced, 0) << c.name << ": interaction points off the path or at the wrong depth";
  }
}

TEST(History, APathParallelToAGridPlaneEndsAfterItsTwoDraws) {
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* name;
    float cosTheta, sinTheta, cosPhi, sinPhi;
  } cases[] = {
      {"in the plane z = const", r, r, 1.0f, 0.0f},           {"in the plane x = const", r, r, 0.0f, 1.0f},
      {"in the plane y = const", 0.0f, 1.0f, r, r},           {"along y", 1.0f, 0.0f, r, r},
      {"a z component lost in rounding", r, r, 1.0f, 1e-12f},
  };
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run);
  AttenuationCache cache(run->tables, run->phantom);
  for (const Case& c : cases) {
    PhotonState p{};
    p.energy = 60.0f, p.weight = 1.0f, p.scatterClass = 1;
    p.cosTheta = c.cosTheta, p.sinTheta = c.sinTheta, p.cosPhi = c.cosPhi, p.sinPhi = c.sinPhi;
    p.X = 16.03f, p.Y = 11.07f, p.Z = 10.0f;
    p.ix = findCell(run->phantom.columns, p.X), p.iy = findCell(run->phantom.rows, p.Y);
    p.iz = findCell(run->phantom.slabs, p.Z);
    RandomState expected = run->random;
    float r1;
    do {
      r1 = drawUniform(expected);
      drawUniform(expected);
    } while (!(r1 > 0.0f));
    int scores = 0;
    runHistory(run->tables, run->phantom, run->random, cache, p,
               [&](const PhotonState&, float, DepositKind) { return ++scores, true; });
    EXPECT_EQ(scores, 0) << c.name;
    EXPECT_EQ(std::memcmp(&expected, &run->random, sizeof expected), 0) << c.name;
  }
}

TEST(History, DepositsNeverExceedThePhotonsEnergyAndLieInsideTheBox) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run);
  AttenuationCache cache(run->tables, run->phantom);
  const PhantomMap& ph = run->phantom;
  int histories = 0, excess = 0, outside = 0, negative = 0, primaryAfterScatter = 0;
  long deposits = 0;
  for (int bin : {20, 60, 120, 239}) {
    for (int k : {1, 5, 9}) {
      const FocusPosition focus = placeFocus(run->conditions.focusDistance, k);
      for (int i = 0; i < 2000; ++i) {
        PhotonState p;
        if (!startHistory(run->conditions, run->tables, run->phantom, focus, bin, run->random, run->air, p)) continue;
        ++histories;
        const double initial = p.energy;
        double total = 0;
        bool scattered = false;
        runHistory(run->tables, run->phantom, run->random, cache, p,
                   [&](const PhotonState& q, float deposit, DepositKind) {
                     ++deposits;
                     total += deposit;
                     negative += !(deposit >= 0.0f);
                     outside += !strictlyInsideBox(ph, q.X, q.Y, q.Z);
                     primaryAfterScatter += scattered && q.scatterClass == 1;
                     scattered = scattered || q.scatterClass == 2;
                     return true;
                   });
        excess += total > initial * (1.0 + 1e-5);
      }
    }
  }
  EXPECT_GT(histories, 10000);
  EXPECT_GT(deposits, histories / 2);
  EXPECT_EQ(excess, 0);
  EXPECT_EQ(negative, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(primaryAfterScatter, 0);
}

}  // namespace
