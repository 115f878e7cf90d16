// The voxel walks' efficiency in the reference torso (worlds/TG195-Case5.json)
// at continuous rotation: per organ 1 / (sigma^2 t), sigma the organ's
// relative standard error and t the histories' time (below), for the grid's
// single majorant and for the blocks' majorants (one run each per round, the
// walks interleaved within every round, each round its own seed), with the
// medians over the rounds, each walk's gain over the single majorant, and the
// time to 1 % per organ: the histories' time t (sigma / 1 %)^2 plus the fixed
// cost of reading the world and computing its tables (measured here too).
// Last, per organ, the two walks' means over all rounds and their difference
// in combined sigmas (the walks have the same expectation).
//
// Usage: voxel_bench [histories per run, default 2e6] [threads, default 2] [rounds, default 3]
//                    [beam: keV or a spectrum file, default the reference 120 kVp spectrum TG195-120kVp.csv]
//                    [block sides as shifts, e.g. 3 or 2,3,4 (default 3)]
//                    [estimator: analog (default) or track-length] [time: cpu (default) or wall]
//                    [walks: all (default) or blocks (the blocks' majorants alone)]
//                    [axial splitting steps in cm, e.g. 2,3,4: the blocks' walk with each of them added;
//                     a step followed by n, e.g. 2n, splits without the roulette]
// The time t is by default the run's CPU time over its threads (the wall time
// the run would take on idle cores), which stays fair while something else
// runs on the machine; "wall" takes the histories' wall time.
// e.g. build/bench/voxel_bench 2e6 2 3 /work/shared/validation/tg195-case5/spectrum-120kVp.csv 3
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "input_file.h"
#include "voxel_description.h"
#include "voxel_run.h"

namespace {

struct Walk {
  std::string name;
  VoxelMajorant majorant;
  const VoxelPhysics* physics;
  double splitCm = 0;  // the axial splitting's step, 0 for none
  bool roulette = true;
  std::vector<double> seconds;  // the run's time: its CPU time over the threads, or its wall time
  std::vector<std::vector<double>> mean, sd;  // [round][organ], eV per history
};

// The process's CPU time, s.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_stime.tv_usec);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const double histories = argc > 1 ? std::atof(argv[1]) : 2e6;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string beam =
      argc > 4 ? argv[4] : (std::filesystem::path(VELTARO_WORK_DIR) / "TG195-120kVp.csv").string();
  std::vector<int> shifts;
  {
    std::stringstream list(argc > 5 ? argv[5] : "3");
    std::string item;
    while (std::getline(list, item, ',')) shifts.push_back(std::atoi(item.c_str()));
  }
  const bool trackLength = argc > 6 && std::string(argv[6]) == "track-length";
  const bool wall = argc > 7 && std::string(argv[7]) == "wall";
  const std::string only = argc > 8 ? argv[8] : "all";
  std::vector<std::string> splits;
  if (argc > 9) {
    std::stringstream list(argv[9]);
    std::string item;
    while (std::getline(list, item, ',')) splits.push_back(item);
  }

  VoxelRunSettings settings;
  settings.histories = static_cast<int64_t>(histories);
  settings.threads = threads;
  settings.plan.kind = RotationKind::Continuous;
  settings.shape = {60.0, 25.0, 0.5, BeamField::Rectangle};
  settings.doseCellMm = 10;
  settings.estimator = trackLength ? VoxelEstimator::TrackLength : VoxelEstimator::Analog;
  char* end = nullptr;
  const double kev = std::strtod(beam.c_str(), &end);
  settings.spectrum = *end == '\0' ? lineSpectrum(kev) : tableSpectrum(beam, readInputBytes(beam));

  // The fixed cost: reading the world and computing its tables.
  const auto start = std::chrono::steady_clock::now();
  const VoxelGrid grid =
      voxelGridOf(readVoxelWorld((std::filesystem::path(VELTARO_WORK_DIR) / "worlds/TG195-Case5.json").string()));
  const VoxelPhysics physics =
      voxelPhysicsOf(grid, threads, shifts.empty() ? kVoxelBlockShift : shifts[0], trackLength);
  const double fixed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("torso %dx%dx%d, beam %s, %s estimator, %.3g histories per run on %d threads, %d rounds\n", grid.nx,
              grid.ny, grid.nz, beam.c_str(), trackLength ? "track-length" : "analog", histories, threads, rounds);
  std::printf("fixed cost (world and tables, blocks of %d): %.2f s\n", 1 << physics.blocks.shift, fixed);

  std::vector<VoxelPhysics> others;
  others.reserve(shifts.size());
  std::vector<Walk> walks;
  if (only != "blocks") walks.push_back({"grid majorant", VoxelMajorant::Grid, &physics, 0, true, {}, {}, {}});
  for (size_t s = 0; s < shifts.size(); ++s) {
    const VoxelPhysics* p = &physics;
    if (s > 0) {
      const auto t0 = std::chrono::steady_clock::now();
      others.push_back(physics);
      others.back().blocks = voxelBlocksOf(grid, physics, shifts[s]);
      p = &others.back();
      std::printf("blocks of %d: %.2f s\n", 1 << p->blocks.shift,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("blocks of %d: %dx%dx%d, %d kinds, table %.2f MB\n", 1 << p->blocks.shift, p->blocks.nx,
                p->blocks.ny, p->blocks.nz, p->blocks.kinds, p->blocks.majorant.size() * 4.0 / 1048576.0);
    walks.push_back({"blocks of " + std::to_string(1 << p->blocks.shift), VoxelMajorant::Blocks, p, 0, true, {}, {}, {}});
  }
  for (const std::string& step : splits) {
    const bool roulette = step.back() != 'n';
    walks.push_back({"split " + step + " cm", VoxelMajorant::Blocks, &physics, std::atof(step.c_str()), roulette, {}, {}, {}});
  }

  for (int round = 0; round < rounds; ++round) {
    settings.seed = static_cast<uint64_t>(round + 1);
    // Alternate the order within a round so that neither walk always runs first.
    for (size_t n = 0; n < walks.size(); ++n) {
      Walk& walk = walks[round % 2 ? walks.size() - 1 - n : n];
      settings.majorant = walk.majorant;
      settings.splittingStepCm = walk.splitCm;
      settings.splittingRoulette = walk.roulette;
      const double cpu0 = cpuSeconds();
      const VoxelRunResult r = runVoxelWorld(grid, *walk.physics, settings);
      const double cpu = (cpuSeconds() - cpu0) / threads;
      walk.seconds.push_back(wall ? r.seconds : cpu);
      std::vector<double> mean, sd;
      for (const OrganDose& d : r.organs) mean.push_back(d.evPerHistory), sd.push_back(d.evPerHistorySd);
      walk.mean.push_back(mean);
      walk.sd.push_back(sd);
      std::printf("round %d %-14s %.2f s wall, %.2f s CPU per thread, %.3f us per history per thread\n", round + 1,
                  walk.name.c_str(), r.seconds, cpu, walk.seconds.back() * threads / histories * 1e6);
      std::fflush(stdout);
    }
  }

  const size_t organs = grid.organs.size();
  std::printf("\nmedians over the rounds: time per history per thread, then per organ eV/photon, relative sigma,\n"
              "efficiency 1/(sigma^2 t) (1/s), its gain over the grid majorant, and the time to 1 %% (histories;\n"
              "whole process = + %.1f s fixed cost)\n",
              fixed);
  for (const Walk& walk : walks)
    std::printf("%-14s %.3f us per history per thread (median %.2f s)\n", walk.name.c_str(),
                median(walk.seconds) * threads / histories * 1e6, median(walk.seconds));
  std::printf("%-18s %10s", "organ", "eV/photon");
  for (const Walk& walk : walks) std::printf(" | %-14s %8s %8s %6s %8s", walk.name.c_str(), "rel sd", "1/s2t", "gain", "t 1%");
  std::printf("\n");
  std::vector<double> reference(organs);
  for (size_t o = 0; o < organs; ++o) {
    std::vector<double> m;
    for (const auto& r : walks[0].mean) m.push_back(r[o]);
    std::printf("%-18s %10.2f", grid.organs[o].name.c_str(), median(m));
    for (const Walk& walk : walks) {
      std::vector<double> rel, eff, to1;
      for (int r = 0; r < rounds; ++r) {
        const double s = walk.mean[r][o] > 0 ? walk.sd[r][o] / walk.mean[r][o] : 0;
        rel.push_back(s);
        eff.push_back(s > 0 ? 1.0 / (s * s * walk.seconds[r]) : 0);
        to1.push_back(walk.seconds[r] * (s / 0.01) * (s / 0.01));
      }
      const double e = median(eff);
      if (&walk == &walks[0]) reference[o] = e;
      std::printf(" | %-14s %8.4f %8.3g %6.2f %8.1f", "", median(rel), e, reference[o] > 0 ? e / reference[o] : 0,
                  median(to1) + fixed);
    }
    std::printf("\n");
  }

  // The walks agree: each walk's mean over the rounds against the grid
  // majorant's, in combined sigmas.
  std::printf("\nmeans over all rounds, each walk against the grid majorant (difference / combined sigma)\n");
  for (size_t o = 0; o < organs; ++o) {
    std::printf("%-18s", grid.organs[o].name.c_str());
    double m0 = 0, v0 = 0;
    for (int r = 0; r < rounds; ++r) m0 += walks[0].mean[r][o] / rounds, v0 += walks[0].sd[r][o] * walks[0].sd[r][o];
    v0 /= double(rounds) * rounds;
    std::printf(" %10.3f +- %6.3f", m0, std::sqrt(v0));
    for (size_t w = 1; w < walks.size(); ++w) {
      double m = 0, v = 0;
      for (int r = 0; r < rounds; ++r) m += walks[w].mean[r][o] / rounds, v += walks[w].sd[r][o] * walks[w].sd[r][o];
      v /= double(rounds) * rounds;
      std::printf(" | %10.3f +- %6.3f (%+5.2f)", m, std::sqrt(v), v + v0 > 0 ? (m - m0) / std::sqrt(v + v0) : 0.0);
    }
    std::printf("\n");
  }
  return 0;
}
