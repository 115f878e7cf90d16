// The parallel mode's walks, before and after: the exact mode's walk through
// the phantom map with traverseDoseCells, against the parametric map walk with
// depositAlongSegment. Default conditions (adult, lung 0.25, FCD 60 cm, beam
// 40 cm x 5 cm, the shipped 120 kV sample), whole runs of 64 batches on
// `threads` worker threads (default 2), each estimator with each walk on the
// same seed, so that both walks run the same histories and differ in speed
// only. The engine's own runBatches is timed as well (it uses the parametric
// walk), to show that this program's batch loop costs what the engine's does.
//
// Printed per run: histories per second, then for the places centre, anterior,
// lateral and lung (the regions' cells in the central slab, |z| < 0.5 cm) the
// mean relative sigma per cell, 1 / (sigma^2 t) and the time to 1 % per cell,
// t * (sigma / 1 %)^2; and the same for each region's mean dose (its sigma from
// the region's own batch values) with the time to 0.1 %. t is the wall time of
// the run; "cpu" is the process's CPU time, and "idle cores" the time to the
// same sigma were the run's CPU time spread evenly over its threads, which
// stays fair on a busy machine. After each estimator's two runs, the relative
// differences of their region means and of the places' cells.
//
// Usage: walks_bench [histories per run, default 2e6] [threads, default 2]
//                    [walks: all (default), old or new] [estimator: all (default), analog or track-length]
// Running one walk and one estimator suits `perf stat`, whose instruction
// counts do not depend on what else the machine is doing.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_tally.h"
#include "default_run.h"
#include "electron_energy.h"
#include "flight_walk.h"
#include "parallel_run.h"
#include "philox_stream.h"
#include "regions.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// One batch as runBatch fills it, with the walk chosen here: every position
// and bin, the batch's share of the unit's histories (staggered by the same
// stratum index as the engine's), from the unit's own stream.
template <class Walk>
void runBatchWith(const RunInputs& in, uint64_t seed, int batch, BatchGrid& grid) {
  AttenuationCache cache(in.tables, in.phantom);
  forEachUnit(in.conditions, [&](int part, int bin, int64_t histories) {
    const int64_t n = historiesOfBatch(histories, batch, (part - 1) * (kSpectrumBins + 1) + bin);
    if (n <= 0) return;
    const FocusPosition focus = placeFocus(in.conditions.focusDistance, part);
    PhiloxStream random = philoxStream(seed, part, bin, static_cast<uint32_t>(batch));
    if (in.estimator == Estimator::TrackLength)
      runTrackLengthHistories<Walk>(in.conditions, in.tables, in.phantom, *in.electron, cache, focus, bin, n, random,
                                    grid, grid);
    else
      runHistories<Walk>(in.conditions, in.tables, in.phantom, cache, focus, bin, n, random, grid, grid);
  });
}

// All batches on `threads` threads, each batch added to the moments as it
// ends (the sums are exact integers, so the order does not matter).
template <class Walk>
DoseMoments runBatchesWith(const RunInputs& in, uint64_t seed, int threads) {
  DoseMoments moments;
  std::mutex adding;
  std::atomic<int> next{0};
  auto work = [&] {
    auto grid = std::make_unique<BatchGrid>();
    for (int b; (b = next.fetch_add(1)) < kBatches;) {
      grid->clear();
      runBatchWith<Walk>(in, seed, b, *grid);
      const auto figures = regionFigures(*in.regions, &grid->value[0][0][0][0]);
      const std::lock_guard<std::mutex> lock(adding);
      moments.addBatch(*grid);
      moments.addRegions(figures, *grid);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
  return moments;
}

struct Place {
  const char* name;
  Region region;
};
constexpr Place kPlaces[] = {
    {"centre", Region::Centre}, {"anterior", Region::Anterior}, {"lateral", Region::Lateral}, {"lung", Region::Lung}};

// The mean relative variance of the total dose per cell over a region's cells
// in the central slab.
double relativeVariance(const RegionCells& regions, Region region, const DoseGrid& dose, const DoseGrid& sd) {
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

Estimate report(const char* label, const RunInputs& in, const DoseMoments& moments, int64_t histories, double wall,
                double cpu, int threads) {
  // On a busy machine the threads get less than a core each; the CPU time
  // shared by the threads is what the run would take on idle cores.
  const double idle = cpu / threads;
  Estimate e;
  DoseGrid& dose = *e.dose;
  DoseGrid& sd = *e.sd;
  estimateDose(moments, dose, sd);
  const RegionTable& regions = e.regions = estimateRegions(moments, *in.regions, dose);
  std::printf("%-30s %8.0f hist/s  %8.0f hist/cpu-s  wall %6.2f s  cpu %6.2f s\n", label, histories / wall,
              histories / cpu, wall, cpu);
  std::printf("  %-12s %10s %12s %14s %14s\n", "cell", "rel sigma", "1/(s^2 t)", "t to 1% (s)", "idle cores (s)");
  for (const Place& p : kPlaces) {
    const double v = relativeVariance(*in.regions, p.region, dose, sd);
    std::printf("  %-12s %10.5f %12.1f %14.2f %14.2f\n", p.name, std::sqrt(v), 1.0 / (v * wall), wall * v / 1e-4,
                idle * v / 1e-4);
  }
  std::printf("  %-12s %10s %12s %14s %14s\n", "region", "rel sigma", "1/(s^2 t)", "t to 0.1% (s)", "idle cores (s)");
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionFigure& f = regions[k].total;
    if (!f.sd || !(f.value > 0)) continue;
    const double v = std::pow(*f.sd / f.value, 2);
    std::printf("  %-12s %10.5f %12.1f %14.2f %14.2f\n", std::string(kRegionNames[k]).c_str(), std::sqrt(v),
                1.0 / (v * wall), wall * v / 1e-6, idle * v / 1e-6);
  }
  return e;
}

// How the new walks' estimate differs from the old walks' on the same seed:
// each region's primary, scattered and total mean, and the cells of the
// central slab's places, relative to the old value.
void compare(const RegionCells& cells, const Estimate& before, const Estimate& after) {
  std::printf("  new against old walks, relative difference of the mean dose:\n");
  std::printf("  %-12s %12s %12s %12s\n", "region", "primary", "scattered", "total");
  auto relative = [](double a, double b) { return a != 0 ? (b - a) / a : 0.0; };
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionDose &a = before.regions[k], &b = after.regions[k];
    std::printf("  %-12s %12.2e %12.2e %12.2e\n", std::string(kRegionNames[k]).c_str(),
                relative(a.primary.value, b.primary.value), relative(a.scattered.value, b.scattered.value),
                relative(a.total.value, b.total.value));
  }
  std::printf("  %-12s %12s %12s\n", "cells", "median", "largest");
  for (const Place& p : kPlaces) {
    std::vector<double> d;
    for (const RegionCell& c : cells.cells[static_cast<size_t>(p.region)])
      for (int m = 1; m <= 2; ++m)
        if (before.dose->at(m, c.ia, 1, c.iy) != 0)
          d.push_back(std::fabs(relative(before.dose->at(m, c.ia, 1, c.iy), after.dose->at(m, c.ia, 1, c.iy))));
    if (d.empty()) continue;
    std::sort(d.begin(), d.end());
    std::printf("  %-12s %12.2e %12.2e\n", p.name, d[d.size() / 2], d.back());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines as they come, also into a file
  const float histories = argc > 1 ? std::strtof(argv[1], nullptr) : 2.0e6f;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
  const std::string walks = argc > 3 ? argv[3] : "all";
  const std::string estimators = argc > 4 ? argv[4] : "all";
  auto run = defaultRun();
  run->conditions.historyCount = histories;
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  const int64_t total = historiesOfRun(run->conditions);
  std::printf("default adult case, %lld histories per run, %d threads\n\n", static_cast<long long>(total), threads);
  const uint64_t seed = 20260101;
  if (walks == "all") {
    // Warm-up: the tables, the phantom and the moments' memory paged in.
    RunConditions shortRun = run->conditions;
    shortRun.historyCount = histories / 50;
    const RunInputs warm{shortRun, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
    runBatchesWith<ExactWalk>(warm, seed, threads);
    runBatchesWith<ParametricWalk>(warm, seed, threads);
  }
  for (const Estimator estimator : {Estimator::Analog, Estimator::TrackLength}) {
    const RunInputs in{run->conditions, run->tables, run->phantom, estimator, &electron, &regions};
    const std::string name = estimator == Estimator::TrackLength ? "track-length" : "analog";
    if (estimators != "all" && estimators != name) continue;
    auto timed = [&](const std::string& label, auto runAll) -> Estimate {
      const auto start = std::chrono::steady_clock::now();
      const double cpu0 = cpuSeconds();
      const DoseMoments moments = runAll();
      const double cpu = cpuSeconds() - cpu0;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      Estimate e = report(label.c_str(), in, moments, total, wall, cpu, threads);
      std::printf("\n");
      return e;
    };
    if (walks == "old") {
      timed(name + ", old walks", [&] { return runBatchesWith<ExactWalk>(in, seed, threads); });
      continue;
    }
    if (walks == "new") {
      timed(name + ", new walks", [&] { return runBatchesWith<ParametricWalk>(in, seed, threads); });
      continue;
    }
    const Estimate before = timed(name + ", old walks", [&] { return runBatchesWith<ExactWalk>(in, seed, threads); });
    const Estimate after =
        timed(name + ", new walks", [&] { return runBatchesWith<ParametricWalk>(in, seed, threads); });
    compare(regions, before, after);
    std::printf("\n");
    timed(name + ", engine runBatches", [&] {
      std::atomic<int64_t> done{0};
      return runBatches(in, {.seed = seed, .threads = threads}, done);
    });
  }
}
