// The parallel mode's speed, step by step: the default adult case (lung 0.25,
// FCD 60 cm, beam 40 cm x 5 cm, the shipped 120 kV sample) with the
// track-length estimator on `threads` worker threads (default 2), the same
// seed and histories in every run, each run adding one step to the one
// before:
//   landed        the exact mode's walk through the map, the in-air reference
//                 tallied from the rays through the centre window, the primary
//                 dose scored along the sampled first flights;
//   + reference   the in-air reference by quadrature;
//   + walks       the parametric map walk and the lean dose-grid walk (the
//                 engine's runBatches);
//   + primary     the primary dose by ray tracing, histories scoring only
//                 after their first interaction.
// Each run's time includes its quadratures; they do not grow with the
// histories, so the times to a sigma scale only the histories' part. Printed
// per run as place_report.h describes: per place 1/(sigma^2 t) and the time
// to 1 % per cell, per region the time to 0.1 %; at the end the ratios of
// 1/(sigma^2 t) of each step to the landed run, on the same cells.
//
// Usage: steps_bench [histories per run, default 4e6] [threads, default 2]
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "air_reference.h"
#include "batches_with.h"
#include "default_run.h"
#include "electron_energy.h"
#include "place_report.h"
#include "primary_quadrature.h"

namespace {

struct Step {
  std::string name;
  bool quadratureReference, leanWalks, computedPrimary;
};

struct Measured {
  std::string name;
  std::array<double, 4> placeEfficiency{};  // 1/(sigma^2 t), by place
  std::array<double, kRegionCount> regionEfficiency{};
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const float histories = argc > 1 ? std::strtof(argv[1], nullptr) : 4.0e6f;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
  auto run = defaultRun();
  run->conditions.historyCount = histories;
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  const int64_t total = historiesOfRun(run->conditions);
  std::printf("default adult case, track-length estimator, %lld histories per run, %d threads\n\n",
              static_cast<long long>(total), threads);
  const uint64_t seed = 20261213;
  {
    // Warm-up: tables and memory paged in.
    RunConditions shortRun = run->conditions;
    shortRun.historyCount = histories / 50;
    const RunInputs warm{shortRun, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
    std::atomic<int64_t> done{0};
    runBatches(warm, {.seed = seed, .threads = threads}, done);
  }
  const Step steps[] = {{"landed", false, false, false},
                        {"+ reference by quadrature", true, false, false},
                        {"+ lean walks", true, true, false},
                        {"+ primary by quadrature", true, true, true}};
  std::vector<Measured> measured;
  for (const Step& step : steps) {
    RunInputs in{run->conditions, run->tables, run->phantom, Estimator::TrackLength, &electron, &regions};
    in.computedReference = step.quadratureReference;
    in.computedPrimary = step.computedPrimary;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = bench_report::cpuSeconds();
    DoseMoments moments;
    if (step.leanWalks) {
      std::atomic<int64_t> done{0};
      moments = runBatches(in, {.seed = seed, .threads = threads}, done);
    } else {
      moments = bench_batches::runBatchesWith<ExactWalk>(in, seed, threads);
    }
    const auto fixedStart = std::chrono::steady_clock::now();
    const double fixedCpu0 = bench_report::cpuSeconds();
    ComputedParts computed;
    if (step.quadratureReference)
      computed.reference = expectedAirReference(run->conditions, run->tables, &run->phantom).value;
    if (step.computedPrimary)
      computed.primary = std::make_shared<const PrimaryQuadrature>(expectedPrimaryDose(
          run->conditions, run->tables, run->phantom, electron, [](int64_t n) { return n; }, threads));
    const auto end = std::chrono::steady_clock::now();
    const double cpu = bench_report::cpuSeconds() - cpu0;
    const double fixedCpu = bench_report::cpuSeconds() - fixedCpu0;
    const double wall = std::chrono::duration<double>(end - start).count();
    const double fixedWall = std::chrono::duration<double>(end - fixedStart).count();
    std::printf("%s (quadratures %.2f s)\n", step.name.c_str(), fixedWall);
    const bench_report::Estimate e =
        bench_report::report(step.name.c_str(), in, moments, total, wall, cpu, threads, fixedWall, fixedCpu, computed);
    Measured m{step.name};
    for (size_t p = 0; p < 4; ++p)
      m.placeEfficiency[p] =
          1.0 / (bench_report::relativeVariance(regions, bench_report::kPlaces[p].region, *e.dose, *e.sd) * wall);
    for (int k = 0; k < kRegionCount; ++k) {
      const RegionFigure& f = e.regions[k].total;
      m.regionEfficiency[k] = f.sd && f.value > 0 ? 1.0 / (std::pow(*f.sd / f.value, 2) * wall) : 0.0;
    }
    measured.push_back(m);
    std::printf("\n");
  }
  std::printf("1/(sigma^2 t) relative to the landed run, same cells, same seed and histories:\n");
  std::printf("%-28s", "step");
  for (const auto& p : bench_report::kPlaces) std::printf(" %9s", p.name);
  for (int k = 0; k < kRegionCount; ++k) std::printf(" %11s", std::string(kRegionNames[k]).c_str());
  std::printf("\n");
  for (const Measured& m : measured) {
    std::printf("%-28s", m.name.c_str());
    for (size_t p = 0; p < 4; ++p) std::printf(" %9.2f", m.placeEfficiency[p] / measured[0].placeEfficiency[p]);
    for (int k = 0; k < kRegionCount; ++k)
      std::printf(" %11.1f", measured[0].regionEfficiency[k] > 0
                                 ? m.regionEfficiency[k] / measured[0].regionEfficiency[k]
                                 : 0.0);
    std::printf("\n");
  }
}
