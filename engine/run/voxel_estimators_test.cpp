// The voxel worlds' estimators against each other and their sigma against
// the spread over seeds, in a small body of four materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "voxel_run.h"

namespace {

// An elliptic body of soft tissue 30 x 20 cm in 5 mm voxels, two lungs
// (0.26 g/cm^3), a bone block off the middle, air around; organs: the soft
// tissue within 2.5 cm of the beam plane, the lungs, the bone, and a small
// soft-tissue organ 5 to 7 cm from the plane (scatter only).
VoxelGrid smallBody(double iodine = 0) {
  VoxelGrid g;
  g.nx = 70, g.ny = 50, g.nz = 30;
  for (int a = 0; a < 3; ++a) g.size[a] = 0.5f;
  g.lower[0] = -17.5, g.lower[1] = -12.5, g.lower[2] = -7.5;
  Material soft{"soft", {{1, 0.105}, {6, 0.256}, {7, 0.027}, {8, 0.602}, {11, 0.001}, {15, 0.002}, {16, 0.003},
                               {17, 0.002}, {19, 0.002}}, 1.03};
  Material lung = soft;
  if (iodine > 0) {
    // Tissue with iodine contrast: the other elements' shares scaled down.
    for (ElementShare& e : soft.elements) e.massFraction *= 1 - iodine;
    soft.elements.push_back({53, iodine});
  }
  lung.density = 0.26;
  const Material bone{"bone", {{1, 0.034}, {6, 0.155}, {7, 0.042}, {8, 0.435}, {11, 0.001}, {12, 0.002}, {15, 0.103},
                               {16, 0.003}, {20, 0.225}}, 1.92};
  g.materials = {dryAir(), soft, lung, bone};
  g.organs = {{1, "soft tissue"}, {2, "lungs"}, {3, "bone"}, {4, "distant organ"}};
  g.material.resize(static_cast<size_t>(g.voxels()));
  g.organ.assign(static_cast<size_t>(g.voxels()), 0);
  g.organMass.assign(4, 0.0);
  for (int k = 0; k < g.nz; ++k)
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const double x = g.lower[0] + (i + 0.5) * 0.5, y = g.lower[1] + (j + 0.5) * 0.5, z = g.lower[2] + (k + 0.5) * 0.5;
        int m = (x / 15) * (x / 15) + (y / 10) * (y / 10) < 1 ? 1 : 0;
        if (m == 1 && ((x - 6) / 4) * ((x - 6) / 4) + (y / 6) * (y / 6) < 1) m = 2;
        if (m == 1 && ((x + 6) / 4) * ((x + 6) / 4) + (y / 6) * (y / 6) < 1) m = 2;
        if (m == 1 && std::fabs(x) < 1.5 && std::fabs(y - 6) < 1.5) m = 3;
        const int64_t v = g.index(i, j, k);
        g.material[static_cast<size_t>(v)] = static_cast<uint8_t>(m);
        int organ = 0;
        if (m == 1 && std::fabs(z) < 2.5) organ = 1;
        if (m == 2) organ = 2;
        if (m == 3) organ = 3;
        if (m == 1 && z > 5 && z < 7 && std::fabs(x) < 3 && std::fabs(y) < 3) organ = 4;
        g.organ[static_cast<size_t>(v)] = static_cast<uint16_t>(organ);
        if (organ) g.organMass[static_cast<size_t>(organ - 1)] += g.materials[static_cast<size_t>(m)].density * 0.125;
      }
  return g;
}

VoxelRunSettings settings(const PhotonSpectrum& spectrum, VoxelEstimator estimator, int64_t histories, uint64_t seed) {
  VoxelRunSettings s;
  s.histories = histories;
  s.threads = 2;
  s.seed = seed;
  s.plan.kind = RotationKind::Continuous;
  s.shape = {60.0, 20.0, 1.0, BeamField::Arc};
  s.spectrum = spectrum;
  s.doseCellMm = 10;
  s.estimator = estimator;
  return s;
}

PhotonSpectrum twoLines() {
  PhotonSpectrum s = lineSpectrum(40);
  s.energy = {40, 90};
  s.width = {0, 0};
  s.weight = {0.6, 0.4};
  s.cumulative = {0.6, 1.0};
  return s;
}

}  // namespace

// Every other way of scoring keeps the analog expectation: the track-length
// estimator, and the axial splitting with and without its roulette, at a
// step that leaves the distant organ one level out and at one so short that
// the splits fill the waiting photons' stack. Every organ within 3 combined
// sigma, for a line and a two-line beam. Deterministic (fixed seeds); for
// seeds chosen at random these 40 figures at 3 sigma would fail about 10 %
// of the time, so each case draws its own seeds and a failure names them.
TEST(VoxelEstimators, EveryWayKeepsTheAnalogExpectation) {
  const VoxelGrid grid = smallBody();
  const VoxelPhysics physics = voxelPhysicsOf(grid, 2);
  struct Case {
    const char* name;
    VoxelEstimator estimator;
    double splitCm;
    bool roulette;
    int64_t histories;
  };
  const Case cases[] = {
      {"track-length", VoxelEstimator::TrackLength, 0, true, 200000},
      {"splitting 3 cm", VoxelEstimator::Analog, 3, true, 300000},
      {"splitting 0.5 cm, the stack full", VoxelEstimator::Analog, 0.5, true, 100000},
      {"splitting 1 cm without roulette", VoxelEstimator::Analog, 1, false, 200000},
      {"track-length, splitting 1 cm", VoxelEstimator::TrackLength, 1, true, 100000},
  };
  const PhotonSpectrum beams[] = {lineSpectrum(60), twoLines()};
  for (size_t b = 0; b < 2; ++b) {
    const VoxelRunResult analog =
        runVoxelWorld(grid, physics, settings(beams[b], VoxelEstimator::Analog, 400000, 21 + b));
    for (size_t c = 0; c < std::size(cases); ++c) {
      VoxelRunSettings other = settings(beams[b], cases[c].estimator, cases[c].histories, 40 + 2 * c + b);
      other.splittingStepCm = cases[c].splitCm;
      other.splittingRoulette = cases[c].roulette;
      const VoxelRunResult r = runVoxelWorld(grid, physics, other);
      for (size_t o = 0; o < analog.organs.size(); ++o) {
        const OrganDose& a = analog.organs[o];
        const OrganDose& t = r.organs[o];
        const double combined = std::hypot(a.evPerHistorySd, t.evPerHistorySd);
        EXPECT_LT(std::fabs(a.evPerHistory - t.evPerHistory), 3 * combined)
            << cases[c].name << ", beam " << b << ", " << a.name << ": analog " << a.evPerHistory << " +- "
            << a.evPerHistorySd << ", other " << t.evPerHistory << " +- " << t.evPerHistorySd;
        EXPECT_LT(t.evPerHistorySd / t.evPerHistory, 0.05) << cases[c].name << ", " << a.name;
      }
    }
  }
}

// With iodine in the tissue (2 % by mass, as in a contrast-filled organ) its
// K fluorescence leaves the absorption points: the track-length estimator,
// which scores the absorptions' expected deposit less the lines' energy and
// follows the lines' flights, keeps the analog expectation (every organ
// within 3 combined sigma; 4 figures, about 1 % false alarms), and the tissue
// in the beam keeps less energy than when the lines stay where they arise.
TEST(VoxelEstimators, IodineFluorescenceKeepsTheEstimatorsTogether) {
  const VoxelGrid grid = smallBody(0.02);
  const VoxelPhysics physics = voxelPhysicsOf(grid, 2);
  ASSERT_FALSE(physics.materials[1].fluorescence.empty());
  ASSERT_TRUE(physics.materials[3].fluorescence.empty());
  const VoxelRunResult analog = runVoxelWorld(grid, physics, settings(lineSpectrum(60), VoxelEstimator::Analog, 300000, 61));
  const VoxelRunResult track =
      runVoxelWorld(grid, physics, settings(lineSpectrum(60), VoxelEstimator::TrackLength, 150000, 62));
  for (size_t o = 0; o < analog.organs.size(); ++o) {
    const OrganDose& a = analog.organs[o];
    const OrganDose& t = track.organs[o];
    EXPECT_LT(std::fabs(a.evPerHistory - t.evPerHistory), 3 * std::hypot(a.evPerHistorySd, t.evPerHistorySd))
        << a.name << ": analog " << a.evPerHistory << " +- " << a.evPerHistorySd << ", track-length "
        << t.evPerHistory << " +- " << t.evPerHistorySd;
  }
  VoxelPhysics local = physics;
  for (auto& m : local.materials) m.fluorescence = {};
  const VoxelRunResult kept = runVoxelWorld(grid, local, settings(lineSpectrum(60), VoxelEstimator::Analog, 300000, 63));
  const OrganDose& with = analog.organs[0];
  const OrganDose& without = kept.organs[0];
  EXPECT_GT(without.evPerHistory - with.evPerHistory, 3 * std::hypot(with.evPerHistorySd, without.evPerHistorySd))
      << "with the lines " << with.evPerHistory << ", without " << without.evPerHistory;
  std::printf("soft tissue in the beam: %.1f eV with the lines leaving, %.1f eV with them kept (%+.2f %%)\n",
              with.evPerHistory, without.evPerHistory, 100 * (with.evPerHistory / without.evPerHistory - 1));
}

// The splitting's span: the focus's planes (or a helix's length) widened by
// the field's divergence to the grid's far side, in the grid's frame.
TEST(VoxelEstimators, TheSplittingsSpanIsTheBeams) {
  const VoxelGrid grid = smallBody();
  VoxelRunSettings s = settings(lineSpectrum(60), VoxelEstimator::Analog, 1, 1);
  EXPECT_FALSE(axialSplittingOf(grid, s).on);
  s.splittingStepCm = 2;
  s.plan.axialCm = 1.0;
  const double far = std::hypot(17.5, 12.5), half = 1.0 * (60 + far) / 60;
  AxialSplitting a = axialSplittingOf(grid, s);
  EXPECT_TRUE(a.on);
  EXPECT_NEAR(a.lowZ, 1.0 - half + 7.5, 1e-5);
  EXPECT_NEAR(a.highZ, 1.0 + half + 7.5, 1e-5);
  EXPECT_EQ(a.level(a.highZ - 0.01f), 0);
  EXPECT_EQ(a.level(a.highZ + 1.99f), 0);
  EXPECT_EQ(a.level(a.highZ + 2.01f), 1);
  EXPECT_EQ(a.level(a.lowZ - 4.01f), 2);
  EXPECT_EQ(a.level(a.highZ + 100), a.maxLevel);
  s.plan.kind = RotationKind::Helical;
  s.plan.scanLengthCm = 6;
  a = axialSplittingOf(grid, s);
  EXPECT_NEAR(a.lowZ, -3 - half + 7.5, 1e-5);
  EXPECT_NEAR(a.highZ, 3 + half + 7.5, 1e-5);
}

// The stated sigma is the spread of the results over seeds: organs (from the
// histories' variance) and dose cells (from the work units' spread), pooled
// over the organs and over the ten cells of highest dose, 40 seeds each.
// The organs of a run share its histories, and the analog deposits are
// skewed (rare large ones), so their pooled ratio converges slowly: 20 seeds
// gave 1.41 once (0.97 with 60 others). With 40 seeds a pooled ratio
// outside 0.8..1.25 arises by chance about 1 % of the time, so about 3 %
// for the three ways here (fixed seeds: the test is deterministic).
TEST(VoxelEstimators, SigmaMatchesTheSpreadOverSeeds) {
  const VoxelGrid grid = smallBody();
  const VoxelPhysics physics = voxelPhysicsOf(grid, 2);
  struct Case {
    const char* name;
    VoxelEstimator estimator;
    double splitCm;
  };
  for (const Case c : {Case{"analog", VoxelEstimator::Analog, 0}, Case{"track-length", VoxelEstimator::TrackLength, 0},
                       Case{"analog, splitting 1 cm", VoxelEstimator::Analog, 1}}) {
    constexpr int kSeeds = 40;
    std::vector<VoxelRunResult> runs;
    for (int seed = 0; seed < kSeeds; ++seed) {
      VoxelRunSettings s = settings(lineSpectrum(60), c.estimator, 30000, 300 + seed);
      s.splittingStepCm = c.splitCm;
      runs.push_back(runVoxelWorld(grid, physics, s));
    }
    auto pooled = [&](auto value, auto sd, size_t count) {
      double spread = 0, stated = 0;
      for (size_t i = 0; i < count; ++i) {
        double mean = 0;
        for (const auto& r : runs) mean += value(r, i) / kSeeds;
        for (const auto& r : runs) {
          spread += (value(r, i) - mean) * (value(r, i) - mean) / (kSeeds - 1);
          stated += sd(r, i) * sd(r, i) / kSeeds;
        }
      }
      return std::sqrt(spread / stated);
    };
    const double organs = pooled([](const VoxelRunResult& r, size_t o) { return r.organs[o].evPerHistory; },
                                 [](const VoxelRunResult& r, size_t o) { return r.organs[o].evPerHistorySd; },
                                 runs[0].organs.size());
    std::vector<size_t> cells(runs[0].total.size());
    std::iota(cells.begin(), cells.end(), 0);
    std::partial_sort(cells.begin(), cells.begin() + 10, cells.end(),
                      [&](size_t a, size_t b) { return runs[0].total[a] > runs[0].total[b]; });
    const double dose = pooled([&](const VoxelRunResult& r, size_t i) { return double(r.total[cells[i]]); },
                               [&](const VoxelRunResult& r, size_t i) { return double(r.totalSd[cells[i]]); }, 10);
    EXPECT_GT(organs, 0.8) << c.name;
    EXPECT_LT(organs, 1.25) << c.name;
    EXPECT_GT(dose, 0.8) << c.name;
    EXPECT_LT(dose, 1.25) << c.name;
    std::printf("%s: spread over seeds / stated sigma: organs %.3f, dose cells %.3f\n", c.name, organs, dose);
  }
}

// A helix of pitch 1 gives, in the middle of its length, the dose of axial
// rotations placed one beam width apart along it: the small body's middle
// 1 cm slab (a soft-tissue organ) under a helix over 4 cm against four
// continuous rotations at -1.5, -0.5, 0.5 and 1.5 cm with a quarter of the
// histories each (their mean). One comparison at 3 sigma: 0.3 % false alarms.
TEST(VoxelEstimators, HelixAgreesWithAdjacentRotationsInItsMiddle) {
  VoxelGrid grid = smallBody();
  // The organ: soft tissue within 0.5 cm of the isocentre's plane.
  grid.organs = {{1, "middle slab"}};
  grid.organMass = {0.0};
  for (int k = 0; k < grid.nz; ++k)
    for (int j = 0; j < grid.ny; ++j)
      for (int i = 0; i < grid.nx; ++i) {
        const int64_t v = grid.index(i, j, k);
        const double z = grid.lower[2] + (k + 0.5) * 0.5;
        const bool inside = grid.material[static_cast<size_t>(v)] == 1 && std::fabs(z) < 0.5;
        grid.organ[static_cast<size_t>(v)] = inside ? 1 : 0;
        if (inside) grid.organMass[0] += 1.03 * 0.125;
      }
  const VoxelPhysics physics = voxelPhysicsOf(grid, 2);
  VoxelRunSettings helix = settings(lineSpectrum(60), VoxelEstimator::TrackLength, 400000, 41);
  helix.shape.halfAxial = 0.5;
  helix.plan.kind = RotationKind::Helical;
  helix.plan.pitch = 1;
  helix.plan.scanLengthCm = 4;
  const OrganDose h = runVoxelWorld(grid, physics, helix).organs[0];
  double mean = 0, variance = 0;
  for (int i = 0; i < 4; ++i) {
    VoxelRunSettings axial = settings(lineSpectrum(60), VoxelEstimator::TrackLength, 100000, 50 + i);
    axial.shape.halfAxial = 0.5;
    axial.plan.axialCm = -1.5 + i;
    const OrganDose a = runVoxelWorld(grid, physics, axial).organs[0];
    mean += a.evPerHistory / 4;
    variance += a.evPerHistorySd * a.evPerHistorySd / 16;
  }
  const double combined = std::sqrt(variance + h.evPerHistorySd * h.evPerHistorySd);
  EXPECT_LT(std::fabs(h.evPerHistory - mean), 3 * combined)
      << "helix " << h.evPerHistory << " +- " << h.evPerHistorySd << ", rotations " << mean << " +- " << std::sqrt(variance);
  EXPECT_LT(combined / mean, 0.02);
  std::printf("helix %.2f +- %.2f eV, adjacent rotations %.2f +- %.2f eV\n", h.evPerHistory, h.evPerHistorySd, mean,
              std::sqrt(variance));
}
