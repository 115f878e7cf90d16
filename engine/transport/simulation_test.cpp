#include "simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "source.h"
#include "synthetic_run.h"
#include "transport.h"

namespace {

// The history exactly as the transport rules read, without any of the engine's
// shortcuts: a linear cell search, a fresh coefficient lookup for every path
// and the crossing points computed anew at every step. The engine must produce
// the same bits.
namespace plain {

bool walk(const PhantomMap& ph, const PathTrace& t, const float mu[4], PhotonState& p, float s) {
  const CellAxis* axes[3] = {&ph.columns, &ph.rows, &ph.slabs};
  const int counts[3] = {ph.nx(), ph.ny(), 3};
  float P[3] = {p.X, p.Y, p.Z};
  int cell[3] = {p.ix, p.iy, p.iz};
  for (int guard = 0; guard < 4 * (2 * kMaxAxisCells + 3); ++guard) {
    for (int a = 0; a < 3; ++a)
      if (cell[a] < 1 || cell[a] > counts[a]) return false;
    int code = ph.tissue(cell[0], cell[2], cell[1]);
    if (code < 1 || code > 3) code = kTissueAir;
    const float q = mu[code] / mu[1];
    const float reach = s / q;
    const float d[3] = {t.dX, t.dY, t.dZ};
    float E[3];
    bool differs[3];
    bool any = false;
    for (int a = 0; a < 3; ++a) {
      E[a] = P[a] + reach * d[a];
      differs[a] = findCellLinear(*axes[a], E[a]) != cell[a];
      any = any || differs[a];
    }
    if (!any) {
      p.X = E[0], p.Y = E[1], p.Z = E[2];
      return true;
    }
    // Candidate crossing points C[a] = (X, Y, Z) on the plane of axis a.
    float C[3][3] = {};
    bool up[3] = {};
    for (int a = 0; a < 3; ++a) {
      if (!differs[a]) continue;
      up[a] = E[a] >= P[a];
      const float v = up[a] ? axes[a]->edge[cell[a]] : axes[a]->edge[cell[a] - 1];
      if (a == 0) C[0][0] = v, C[0][1] = t.myx * v + t.cyx, C[0][2] = t.mzx * v + t.czx;
      if (a == 1) C[1][0] = (v - t.cyx) / t.myx, C[1][1] = v, C[1][2] = (v - t.cyz) / t.myz;
      if (a == 2) C[2][0] = (v - t.czx) / t.mzx, C[2][1] = t.myz * v + t.cyz, C[2][2] = v;
    }
    // Squared distance to the plane of axis a in the projection onto axes a, b.
    auto dist2 = [&](int a, int b) {
      const float da = C[a][a] - P[a], db = C[a][b] - P[b];
      return da * da + db * db;
    };
    int chosen;
    if (differs[0] && differs[1] && differs[2]) {
      if (dist2(0, 2) >= dist2(2, 0))
        chosen = dist2(1, 2) > dist2(2, 1) ? 2 : 1;
      else
        chosen = dist2(1, 0) > dist2(0, 1) ? 0 : 1;
    } else if (differs[0] && differs[1]) {
      chosen = dist2(1, 0) > dist2(0, 1) ? 0 : 1;
    } else if (differs[2] && differs[1]) {
      chosen = dist2(1, 2) > dist2(2, 1) ? 2 : 1;
    } else if (differs[0] && differs[2]) {
      chosen = dist2(0, 2) < dist2(2, 0) ? 0 : 2;
    } else {
      chosen = differs[0] ? 0 : differs[1] ? 1 : 2;
    }
    const float l0 = P[0] - C[chosen][0], l1 = P[1] - C[chosen][1], l2 = P[2] - C[chosen][2];
    const float lambda = std::sqrt(l0 * l0 + l1 * l1 + l2 * l2);
    s = s - lambda * q;
    if (s <= 0.0f) {
      p.X = E[0], p.Y = E[1], p.Z = E[2];
      return true;
    }
    for (int a = 0; a < 3; ++a) P[a] = C[chosen][a];
    cell[chosen] += up[chosen] ? 1 : -1;
  }
  return false;
}

void history(RunState& run, PhotonState& p) {
  const PhantomMap& ph = run.phantom;
  for (;;) {
    if (p.energy < 5.0f) return;
    const InteractionData data = interactionData(run.tables, p.energy);
    float mu[4];
    for (int c = 1; c <= 3; ++c) mu[c] = ph.density[c] * data.total;
    float r1, r2;
    do {
      r1 = drawUniform(run.random);
      r2 = drawUniform(run.random);
    } while (!(r1 > 0.0f));
    const float s = -std::log(r1) / mu[1];
    PathTrace trace;
    if (!setUpPath(p, s, trace)) return;
    if (!walk(ph, trace, mu, p, s)) return;
    if (!(p.X > 0 && p.X < ph.width && p.Z > 0 && p.Z < ph.length && p.Y > 0 && p.Y < ph.depth)) return;
    ScatterSample sample;
    if (r2 < data.photoThreshold) {
      scoreDeposit(run.dose, ph, p.X, p.Y, p.Z, p.energy, p.weight, p.scatterClass, DepositKind::Photoelectric);
      return;
    } else if (r2 < data.coherentThreshold) {
      sample = sampleCoherent(run.tables, run.random, p.energy);
    } else {
      sample = sampleIncoherent(run.tables, run.random, p.energy);
      if (scoreDeposit(run.dose, ph, p.X, p.Y, p.Z, p.energy - sample.energy, p.weight, p.scatterClass,
                       DepositKind::Incoherent) == ScoreOutcome::EndHistory)
        return;
    }
    p.energy = sample.energy;
    if (p.energy < 5.0f) return;
    rotateDirection(p, sample.cosAngle, sample.sinAngle, run.random);
    p.ix = findCellLinear(ph.columns, p.X);
    p.iz = findCellLinear(ph.slabs, p.Z);
    p.iy = findCellLinear(ph.rows, p.Y);
    p.scatterClass = 2;
  }
}

void simulate(RunState& run, int part, int bin, int64_t histories) {
  const FocusPosition focus = placeFocus(run.conditions.focusDistance, part);
  for (int64_t h = 0; h < histories; ++h) {
    PhotonState p;
    if (startHistory(run.conditions, run.tables, run.phantom, focus, bin, run.random, run.air, p)) history(run, p);
  }
}

}  // namespace plain

uint64_t fnv1a(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

uint64_t fingerprint(const RunState& run) {
  uint64_t h = fnv1a(&run.dose, sizeof run.dose);
  h = fnv1a(&run.air.kerma, sizeof run.air.kerma, h);
  return fnv1a(&run.random, sizeof run.random, h);
}

TEST(Simulation, MatchesThePlainReadingOfTheRulesBitForBit) {
  struct Case {
    const char* name;
    float lungDensity, fcd, wx, wz;
  } cases[] = {
      {"default beam", 0.25f, 60.0f, 40.0f, 5.0f},
      {"close focus, wide cone", 0.4f, 20.0f, 40.0f, 20.0f},
      {"narrow fan", 1.0f, 80.0f, 2.0f, 1.0f},
  };
  for (const Case& c : cases) {
    auto engine = std::make_unique<RunState>();
    synthetic::fillRun(*engine);
    RunConditions& rc = engine->conditions;
    rc.lungDensity = c.lungDensity, rc.focusDistance = c.fcd;
    rc.beamWidthRotation = c.wx, rc.beamWidthAxial = c.wz;
    deriveBeamGeometry(rc);
    engine->phantom.density[2] = c.lungDensity;
    auto reference = std::make_unique<RunState>(*engine);
    for (int k = 1; k <= 9; ++k)
      for (int bin : {12, 45, 90, 160, 239}) {
        simulateHistories(*engine, k, bin, 400);
        plain::simulate(*reference, k, bin, 400);
      }
    EXPECT_EQ(std::memcmp(&engine->dose, &reference->dose, sizeof(DoseGrid)), 0) << c.name;
    EXPECT_EQ(engine->air.kerma, reference->air.kerma) << c.name;
    EXPECT_EQ(std::memcmp(&engine->random, &reference->random, sizeof(RandomState)), 0) << c.name;
  }
}

TEST(Simulation, PinnedResultOfASmallFixedRun) {
  // The dose grid, air reference and generator state after a fixed run with
  // the synthetic data. The value pins the engine's arithmetic and its order of
  // random draws: any change to an operation, its order in single precision,
  // or the draws changes it. It was taken from the engine as it stands; when a
  // change of arithmetic is deliberate, take the new value and say why in the
  // change's description.
  const uint64_t pinned = 0x2e03c76a27c50739ull;
  uint64_t results[2];
  for (uint64_t& result : results) {
    auto run = std::make_unique<RunState>();
    synthetic::fillRun(*run);
    for (int k = 1; k <= 9; ++k)
      for (int bin : {30, 80, 140, 200}) simulateHistories(*run, k, bin, 300);
    result = fingerprint(*run);
  }
  EXPECT_EQ(results[0], results[1]) << "two equal runs give equal bits";
  EXPECT_EQ(results[0], pinned) << std::hex << results[0];
}

// A square phantom 22 cm x 22 cm, soft tissue with a ring of lung and air
// corners, unchanged by swapping x and y. The swap maps the focus of part k
// onto that of part 10 - k (up to the signs that the folded grid ignores), so
// the dose of part 1 is the dose of part 9 with ia and iy swapped. Part 1
// enters through the face y = -HD, part 9 through x = +HW, and the tissue
// boundaries make the dose depend on every cell the walks cross.
void fillSquarePhantom(PhantomMap& p) {
  p.width = 22.0f, p.halfWidth = 11.0f, p.depth = 22.0f, p.halfDepth = 11.0f;
  synthetic::setAxis(p.columns, 110, 0.2f, 0, 0.0f, p.width);
  synthetic::setAxis(p.rows, 110, 0.2f, 0, 0.0f, p.depth);
  for (int iy = 1; iy <= 110; ++iy)
    for (int iz = 1; iz <= 3; ++iz)
      for (int ix = 1; ix <= 110; ++ix) {
        const double x = 0.2 * ix - 0.1 - 11.0, y = 0.2 * iy - 0.1 - 11.0, r = std::hypot(x, y);
        p.code[iy][iz][ix] = std::fabs(x) > 8.0 && std::fabs(y) > 8.0 ? kTissueAir
                             : r > 3.0 && r < 7.0                     ? kTissueLung
                                                                      : kTissueSoft;
      }
}

TEST(Simulation, FoldedDoseOfASquarePhantomIsSymmetricUnderSwappingXAndY) {
  const int batches = 20, perBatch = 3000, blocks = 11;  // blocks of 1 cm x 1 cm in |x|, |y|
  // Per batch: the dose of each block, summed along z, for primary and
  // scattered dose; part 1 indexed by (|x|, |y|), part 9 by (|y|, |x|).
  std::vector<double> blockDose[2][2];
  for (int which = 0; which < 2; ++which) {
    auto run = std::make_unique<RunState>();
    synthetic::fillRun(*run);
    fillSquarePhantom(run->phantom);
    for (auto& v : blockDose[which]) v.assign(batches * blocks * blocks, 0.0);
    for (int b = 0; b < batches; ++b) {
      run->dose = DoseGrid{};
      simulateHistories(*run, which == 0 ? 1 : 9, 120, perBatch);
      for (int m = 1; m <= 2; ++m)
        for (int iz = 1; iz <= kDoseAxial; ++iz)
          for (int iy = 1; iy <= 110; ++iy)
            for (int ia = 1; ia <= 110; ++ia) {
              const int first = (which == 0 ? ia : iy) - 1, second = (which == 0 ? iy : ia) - 1;
              blockDose[which][m - 1][(b * blocks + first / 10) * blocks + second / 10] += run->dose.at(m, ia, iz, iy);
            }
    }
  }
  for (int m = 0; m < 2; ++m) {
    double worst = 0;
    int worstBlock = -1;
    for (int block = 0; block < blocks * blocks; ++block) {
      double mean[2] = {0, 0}, var[2] = {0, 0};
      for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < batches; ++b) mean[w] += blockDose[w][m][b * blocks * blocks + block] / batches;
        for (int b = 0; b < batches; ++b) {
          const double d = blockDose[w][m][b * blocks * blocks + block] - mean[w];
          var[w] += d * d / (batches - 1);
        }
      }
      if (var[0] + var[1] == 0) continue;
      const double t = std::fabs(mean[0] - mean[1]) / std::sqrt((var[0] + var[1]) / batches);
      if (t > worst) worst = t, worstBlock = block;
    }
    // Differences of means of 20 batches over 121 blocks: a largest t beyond
    // 5 has a probability of about 1 % when the two parts agree.
    EXPECT_LT(worst, 5.0) << "class " << m + 1 << ", block (" << worstBlock / blocks << ", " << worstBlock % blocks
                          << ")";
  }
}

}  // namespace
