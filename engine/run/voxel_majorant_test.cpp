// The blocks' majorants: no voxel's coefficient exceeds its block's, and the
// walk at the blocks' majorants has the grid majorant's expectation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "voxel_run.h"

namespace {

// A chest-like slab in air, rotated about z: soft tissue within 11 cm of the
// axis under a skin of 0.5 cm, a lung (0.26 g/cm^3), a bone rod (1.92) and a
// heart of its own composition, each an organ. The sides are no multiples of
// the block sides, so the blocks on the upper faces are cut short. With
// `densityVolume`, every voxel has its own density (the material's, varied
// by up to 15 % by position).
VoxelGrid chestSlab(bool densityVolume) {
  VoxelGrid g;
  g.nx = 50, g.ny = 46, g.nz = 13;
  const float voxel = 0.5f;
  g.size[0] = g.size[1] = g.size[2] = voxel;
  for (int a = 0; a < 3; ++a) g.lower[a] = -0.5 * g.extent(a);
  const Material tissue{"tissue", {{1, 0.105}, {6, 0.256}, {7, 0.027}, {8, 0.602}, {15, 0.01}}, 1.03};
  const Material heart{"heart", {{1, 0.104}, {6, 0.139}, {7, 0.029}, {8, 0.718}, {11, 0.01}}, 1.05};
  const Material lung{"lung", {{1, 0.103}, {6, 0.105}, {7, 0.031}, {8, 0.749}, {17, 0.012}}, 0.26};
  const Material bone{"bone", {{1, 0.034}, {6, 0.155}, {7, 0.042}, {8, 0.435}, {15, 0.109}, {20, 0.225}}, 1.92};
  const Material skin{"skin", {{1, 0.1}, {6, 0.204}, {7, 0.042}, {8, 0.645}, {16, 0.009}}, 1.09};
  g.materials = {dryAir(), tissue, heart, lung, bone, skin};
  g.organs = {{1, "tissue"}, {2, "heart"}, {3, "lung"}, {4, "bone"}, {5, "skin"}};
  g.material.resize(static_cast<size_t>(g.voxels()));
  g.organ.assign(static_cast<size_t>(g.voxels()), 0);
  if (densityVolume) g.density.resize(static_cast<size_t>(g.voxels()));
  g.organMass.assign(g.organs.size(), 0.0);
  for (int k = 0; k < g.nz; ++k)
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const double x = g.lower[0] + (i + 0.5) * voxel, y = g.lower[1] + (j + 0.5) * voxel;
        const double r = std::hypot(x, y);
        int m = 0;
        if (r < 10.5) m = 1;
        if (r >= 10.5 && r < 11) m = 5;
        if (std::hypot(x + 5, y) < 4) m = 3;
        if (std::hypot(x, y - 3) < 2.5) m = 2;
        if (std::hypot(x - 5, y + 1) < 1.5) m = 4;
        const size_t v = static_cast<size_t>(g.index(i, j, k));
        g.material[v] = static_cast<uint8_t>(m);
        g.organ[v] = static_cast<uint16_t>(m);
        double rho = g.materials[static_cast<size_t>(m)].density;
        if (densityVolume) {
          rho *= 1.0 + 0.15 * std::sin(0.7 * i + 1.3 * j + 0.4 * k);
          g.density[v] = static_cast<float>(rho);
        }
        if (m > 0) g.organMass[static_cast<size_t>(m - 1)] += rho * voxel * voxel * voxel;
      }
  return g;
}

VoxelRunSettings slabRun(int64_t histories, VoxelMajorant majorant, VoxelEstimator estimator, double kev) {
  VoxelRunSettings s;
  s.histories = histories;
  s.threads = 2;
  s.seed = 21;
  s.plan.kind = RotationKind::Continuous;
  s.shape = {60.0, 13.0, 2.0, BeamField::Rectangle};
  s.spectrum = lineSpectrum(kev);
  s.doseCellMm = 20;
  s.majorant = majorant;
  s.estimator = estimator;
  return s;
}

struct SlabCase {
  const char* name;
  bool densityVolume;
  int blockShift;
  VoxelEstimator estimator;
  double kev;
  int64_t histories;
};

const SlabCase kSlabCases[] = {
    {"material densities, blocks of 8, analog", false, 3, VoxelEstimator::Analog, 60.0, 600000},
    {"density volume, blocks of 4, analog", true, 2, VoxelEstimator::Analog, 35.0, 600000},
    {"material densities, blocks of 16, track length", false, 4, VoxelEstimator::TrackLength, 90.0, 200000},
};

}  // namespace

// Every voxel's attenuation at every energy from 5 to 150 keV lies at or
// below its block's majorant at that energy, the blocks on the upper faces
// and the rounded densities of a density volume included.
TEST(VoxelMajorant, NoVoxelAboveItsBlock) {
  for (const SlabCase& c : kSlabCases) {
    SCOPED_TRACE(c.name);
    const VoxelGrid grid = chestSlab(c.densityVolume);
    const VoxelPhysics physics = voxelPhysicsOf(grid, 1, c.blockShift);
    const VoxelBlocks& b = physics.blocks;
    ASSERT_EQ(b.shift, c.blockShift);
    ASSERT_EQ(b.nx, (grid.nx + (1 << c.blockShift) - 1) >> c.blockShift);
    ASSERT_EQ(b.nz, (grid.nz + (1 << c.blockShift) - 1) >> c.blockShift);
    // The block of voxel (25, 11, 6), of tissue (and at most skin and lung),
    // lies well below the grid's majorant, the bone's.
    const int s = b.shift;
    const float tissueMu =
        1.03f * interactionData(physics.materials[1].tables.tables, physics.materials[1].logs, 60.0f).total;
    const float tissueBlock = b.row(60.0f)[b.kind[static_cast<size_t>(b.index(25 >> s, 11 >> s, 6 >> s))]];
    EXPECT_LT(tissueBlock, 0.8f * majorantAt(physics, 60.0f));
    EXPECT_GE(tissueBlock, tissueMu * 0.99f);
    int worst = 0;
    for (int e10 = 50; e10 <= 1500; ++e10) {
      const float energy = 0.1f * static_cast<float>(e10);
      const float* row = b.row(energy);
      std::vector<float> perGram;
      for (const VoxelPhysics::Entry& e : physics.materials)
        perGram.push_back(interactionData(e.tables.tables, e.logs, energy).total);
      for (int k = 0; k < grid.nz; ++k)
        for (int j = 0; j < grid.ny; ++j)
          for (int i = 0; i < grid.nx; ++i) {
            const int64_t v = grid.index(i, j, k);
            const int m = grid.material[static_cast<size_t>(v)];
            const float rho = c.densityVolume ? grid.density[static_cast<size_t>(v)]
                                              : physics.materials[static_cast<size_t>(m)].density;
            const float mu = rho * perGram[static_cast<size_t>(m)];
            const float most = row[b.kind[static_cast<size_t>(b.index(i >> s, j >> s, k >> s))]];
            if (!(mu <= most) && worst++ < 5)
              ADD_FAILURE() << "voxel (" << i << ", " << j << ", " << k << ") at " << energy << " keV: " << mu
                            << " /cm above its block's " << most;
          }
    }
    EXPECT_EQ(worst, 0);
  }
}

// The blocks' majorants and the grid's give the same organ energies within
// their uncertainties. Each case compares 5 organs at 3 combined sigma, so a
// correct walk fails one of the 15 comparisons with a probability of about
// 15 x 0.27 % = 4 % for a given seed; the seeds are fixed, so the outcome
// changes only with the walks' draws.
TEST(VoxelMajorant, BlocksAgreeWithTheGridMajorant) {
  for (const SlabCase& c : kSlabCases) {
    SCOPED_TRACE(c.name);
    const VoxelGrid grid = chestSlab(c.densityVolume);
    const VoxelPhysics physics = voxelPhysicsOf(grid, 2, c.blockShift);
    const VoxelRunResult whole = runVoxelWorld(grid, physics, slabRun(c.histories, VoxelMajorant::Grid, c.estimator, c.kev));
    VoxelRunSettings blocks = slabRun(c.histories, VoxelMajorant::Blocks, c.estimator, c.kev);
    blocks.seed = 22;
    const VoxelRunResult local = runVoxelWorld(grid, physics, blocks);
    ASSERT_EQ(whole.organs.size(), local.organs.size());
    for (size_t o = 0; o < whole.organs.size(); ++o) {
      const OrganDose &a = whole.organs[o], &b = local.organs[o];
      const double sigma = std::hypot(a.evPerHistorySd, b.evPerHistorySd);
      std::printf("%-48s %-7s grid %9.2f +- %6.2f  blocks %9.2f +- %6.2f  (%+.2f sigma) %.2f s / %.2f s\n", c.name,
                  a.name.c_str(), a.evPerHistory, a.evPerHistorySd, b.evPerHistory, b.evPerHistorySd,
                  (b.evPerHistory - a.evPerHistory) / sigma, whole.seconds, local.seconds);
      EXPECT_GT(a.evPerHistory, 20 * a.evPerHistorySd) << a.name;
      EXPECT_NEAR(b.evPerHistory, a.evPerHistory, 3 * sigma) << a.name;
    }
  }
}
