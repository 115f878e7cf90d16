#include "voxel_run.h"
#include "voxel_tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A PMMA cylinder in air along z, 1 mm voxels across and `sliceCm` slices, with
// the four 1 cm slices from the beam plane as organs "voi1".."voi4" (the
// published CT reference case 4.1).
VoxelGrid pmmaCylinder(int across, double voxelCm, int slices, double sliceCm) {
  VoxelGrid g;
  g.nx = g.ny = across;
  g.nz = slices;
  g.size[0] = g.size[1] = static_cast<float>(voxelCm);
  g.size[2] = static_cast<float>(sliceCm);
  g.lower[0] = g.lower[1] = -0.5 * across * voxelCm;
  // Slice boundaries at +-0.5 cm, +-1.5 cm ... from the beam plane.
  g.lower[2] = -0.5 * slices * sliceCm - 0.5 * sliceCm;
  Material air = dryAir();
  Material pmmaCase{"PMMA", {{1, 0.080541}, {6, 0.599846}, {8, 0.319613}}, 1.19};
  g.materials = {air, pmmaCase};
  g.organs = {{1, "voi1"}, {2, "voi2"}, {3, "voi3"}, {4, "voi4"}};
  g.material.resize(static_cast<size_t>(g.voxels()));
  g.organ.assign(static_cast<size_t>(g.voxels()), 0);
  g.organMass.assign(4, 0.0);
  const double radius = 16.0;
  for (int k = 0; k < g.nz; ++k)
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const double x = g.lower[0] + (i + 0.5) * voxelCm, y = g.lower[1] + (j + 0.5) * voxelCm;
        const double z = g.lower[2] + (k + 0.5) * sliceCm;
        const bool inside = x * x + y * y <= radius * radius;
        const int64_t v = g.index(i, j, k);
        g.material[static_cast<size_t>(v)] = inside ? 1 : 0;
        const int voi = static_cast<int>(std::floor(z + 0.5)) + 1;
        if (inside && voi >= 1 && voi <= 4 && std::fabs(z - (voi - 1)) < 0.5) {
          g.organ[static_cast<size_t>(v)] = static_cast<uint16_t>(voi);
          g.organMass[static_cast<size_t>(voi - 1)] += 1.19 * voxelCm * voxelCm * sliceCm;
        }
      }
  return g;
}

VoxelRunSettings case41(int64_t histories, int threads) {
  VoxelRunSettings s;
  s.histories = histories;
  s.threads = threads;
  s.seed = 5;
  s.plan.kind = RotationKind::Fixed;
  s.plan.angleDeg = 0;
  s.shape = {60.0, 16.0, 0.5, BeamField::Rectangle};
  s.spectrum = lineSpectrum(56.4);
  s.doseCellMm = 20;
  return s;
}

}  // namespace

// The same histories give the same bytes on any number of threads.
TEST(VoxelRun, SameBytesOnAnyThreadCount) {
  const VoxelGrid grid = pmmaCylinder(80, 0.4, 20, 1.0);
  const VoxelPhysics physics = voxelPhysicsOf(grid);
  const VoxelRunResult one = runVoxelWorld(grid, physics, case41(20000, 1));
  const VoxelRunResult three = runVoxelWorld(grid, physics, case41(20000, 3));
  ASSERT_EQ(one.organs.size(), three.organs.size());
  for (size_t o = 0; o < one.organs.size(); ++o) {
    EXPECT_EQ(one.organs[o].evPerHistory, three.organs[o].evPerHistory);
    EXPECT_EQ(one.organs[o].evPerHistorySd, three.organs[o].evPerHistorySd);
  }
  ASSERT_EQ(one.total.size(), three.total.size());
  EXPECT_EQ(0, std::memcmp(one.total.data(), three.total.data(), one.total.size() * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(one.totalSd.data(), three.totalSd.data(), one.totalSd.size() * sizeof(float)));
  EXPECT_GT(one.organs[0].evPerHistory, 0.0);
}

// The published reference case 4.1 at 56.4 keV and 10 mm (AAPM Report 195,
// the mean of its four codes): a PMMA cylinder of 32 cm in a fixed fan.
TEST(VoxelRun, ReferenceCylinderSlices) {
  const VoxelGrid grid = pmmaCylinder(320, 0.1, 100, 1.0);
  const VoxelPhysics physics = voxelPhysicsOf(grid);
  const VoxelRunResult r = runVoxelWorld(grid, physics, case41(400000, 2));
  const double published[] = {11592.3, 2576.72, 1766.85, 1330.53};
  for (size_t v = 0; v < 4; ++v) {
    const OrganDose& d = r.organs[v];
    std::printf("%s %.1f +- %.1f eV (published %.1f, %+.2f %%) %.1f s\n", d.name.c_str(), d.evPerHistory,
                d.evPerHistorySd, published[v], 100 * (d.evPerHistory / published[v] - 1), r.seconds);
    EXPECT_NEAR(d.evPerHistory, published[v], 0.02 * published[v] + 3 * d.evPerHistorySd) << d.name;
  }
}

// Cells of whole voxels as many as fit in the size asked, also where the
// voxel's size in cm is not exact in a float (1 mm), and a last cell of the
// voxels left over.
TEST(VoxelRun, DoseCellsAreWholeVoxels) {
  VoxelGrid grid;
  grid.nx = 500, grid.ny = 12, grid.nz = 7;
  grid.size[0] = 0.1f, grid.size[1] = 0.5f, grid.size[2] = 0.1f;
  const DoseCells five = doseCellsOf(grid, 5.0);
  EXPECT_EQ(five.per[0], 5);
  EXPECT_EQ(five.nx, 100);
  EXPECT_EQ(five.per[1], 1);
  EXPECT_EQ(five.per[2], 5);
  EXPECT_EQ(five.nz, 2);  // 5 + 2 voxels
  EXPECT_EQ(five.ofZ[6], 1);
  const DoseCells wide = doseCellsOf(grid, 25.0);
  EXPECT_EQ(wide.per[1], 5);
  EXPECT_EQ(wide.ny, 3);  // 5 + 5 + 2 voxels
  EXPECT_EQ(doseCellsOf(grid, 2.5).per[0], 2);
  EXPECT_EQ(doseCellsOf(grid, 0.5).per[0], 1);
}
