#pragma once
// What the parallel-mode benchmarks print of a run: histories per second and,
// for the places centre, anterior, lateral and lung (the regions' cells in the
// central slab, |z| < 0.5 cm), the mean relative sigma per cell, 1 / (sigma^2
// t) and the time to 1 % per cell; for each region's mean dose the same with
// the time to 0.1 %. A run may carry a fixed cost that does not grow with its
// histories (a quadrature): the times to a sigma then scale only the rest.
// "idle cores" is the time were the run's CPU time spread evenly over its
// threads, which stays fair on a busy machine.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "batch_tally.h"
#include "dose_grid.h"
#include "parallel_run.h"
#include "regions.h"

namespace bench_report {

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Place {
  const char* name;
  Region region;
};
inline constexpr Place kPlaces[] = {
    {"centre", Region::Centre}, {"anterior", Region::Anterior}, {"lateral", Region::Lateral}, {"lung", Region::Lung}};

// The mean relative variance of the total dose per cell over a region's cells
// in the central slab.
inline double relativeVariance(const RegionCells& regions, Region region, const DoseGrid& dose, const DoseGrid& sd) {
  const auto& cells = regions.cells[static_cast<size_t>(region)];
  double sum = 0;
  int scored = 0;
  for (const RegionCell& c : cells) {
    const double total = double(dose.at(1, c.ia, 1, c.iy)) + dose.at(2, c.ia, 1, c.iy);
    const double var = std::pow(double(sd.at(1, c.ia, 1, c.iy)), 2) + std::pow(double(sd.at(2, c.ia, 1, c.iy)), 2);
    if (!(total > 0)) continue;  // too few histories for this cell to have a dose
    sum += var / (total * total);
    ++scored;
  }
  return scored > 0 ? sum / scored : std::nan("");
}

// A run's estimate: dose, its sigma and the region table.
struct Estimate {
  std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
  std::unique_ptr<DoseGrid> sd = std::make_unique<DoseGrid>();
  RegionTable regions;
};

// `fixedWall` and `fixedCpu` of `wall` and `cpu` do not grow with the
// histories.
inline Estimate report(const char* label, const RunInputs& in, const DoseMoments& moments, int64_t histories,
                       double wall, double cpu, int threads, double fixedWall = 0, double fixedCpu = 0,
                       const ComputedParts& computed = {}) {
  // On a busy machine the threads get less than a core each; the CPU time
  // shared by the threads is what the run would take on idle cores.
  const double idle = cpu / threads;
  auto toSigma = [&](double v, double target) { return fixedWall + (wall - fixedWall) * v / (target * target); };
  auto idleToSigma = [&](double v, double target) {
    return fixedCpu / threads + (idle - fixedCpu / threads) * v / (target * target);
  };
  Estimate e;
  DoseGrid& dose = *e.dose;
  DoseGrid& sd = *e.sd;
  estimateDose(moments, dose, sd, nullptr, computed);
  const RegionTable& regions = e.regions = estimateRegions(moments, *in.regions, dose, computed);
  std::printf("%-30s %8.0f hist/s  %8.0f hist/cpu-s  wall %6.2f s  cpu %6.2f s\n", label, histories / wall,
              histories / cpu, wall, cpu);
  std::printf("  %-12s %10s %12s %14s %14s\n", "cell", "rel sigma", "1/(s^2 t)", "t to 1% (s)", "idle cores (s)");
  for (const Place& p : kPlaces) {
    const double v = relativeVariance(*in.regions, p.region, dose, sd);
    std::printf("  %-12s %10.5f %12.1f %14.2f %14.2f\n", p.name, std::sqrt(v), 1.0 / (v * wall), toSigma(v, 1e-2),
                idleToSigma(v, 1e-2));
  }
  std::printf("  %-12s %10s %12s %14s %14s\n", "region", "rel sigma", "1/(s^2 t)", "t to 0.1% (s)", "idle cores (s)");
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionFigure& f = regions[k].total;
    if (!f.sd || !(f.value > 0)) continue;
    const double v = std::pow(*f.sd / f.value, 2);
    std::printf("  %-12s %10.5f %12.1f %14.2f %14.2f\n", std::string(kRegionNames[k]).c_str(), std::sqrt(v),
                1.0 / (v * wall), toSigma(v, 1e-3), idleToSigma(v, 1e-3));
  }
  return e;
}

}  // namespace bench_report
