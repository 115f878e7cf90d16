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
#include "batches_with.h"
#include "default_run.h"
#include "place_report.h"
#include "electron_energy.h"
#include "flight_walk.h"
#include "parallel_run.h"
#include "philox_stream.h"
#include "regions.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"

namespace {

using bench_batches::runBatchesWith;
using bench_report::cpuSeconds;
using bench_report::Estimate;
using bench_report::kPlaces;
using bench_report::Place;
using bench_report::report;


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
