// Statistical efficiency of the parallel mode's dose estimators on the default
// conditions (adult, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm, the shipped
// 120 kV sample): 1 / (sigma^2 * time), sigma the relative standard
// uncertainty of the total dose per cell at the centre of the central slab
// (|x|, |y| < 1 cm, |z| < 0.5 cm; the mean of the 100 cells' relative
// variances), time the wall time of a whole run on state.range(1) threads. Each
// iteration is a run of kHistories histories with its own seed; the counters
// are from the last one. The ratio of the two estimators' "efficiency"
// counters from one run of this program is the gain of the track-length
// estimator.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "batch_tally.h"
#include "default_run.h"
#include "electron_energy.h"
#include "interaction_tables.h"
#include "parallel_run.h"
#include "phantom.h"
#include "run_conditions.h"
#include "run_state.h"

namespace {

constexpr float kHistories = 1.0e7f;

struct Inputs {
  std::unique_ptr<RunState> run;
  ElectronEnergyTable electron;
};

std::unique_ptr<Inputs> defaultInputs() {
  auto in = std::make_unique<Inputs>();
  in->run = defaultRun();
  in->run->conditions.historyCount = kHistories;
  in->electron = electronEnergyTable(in->run->tables);
  return in;
}

void BM_Efficiency(benchmark::State& state) {
  const std::unique_ptr<Inputs> in = defaultInputs();
  const Estimator estimator = state.range(0) == 1 ? Estimator::TrackLength : Estimator::Analog;
  const RunInputs inputs{in->run->conditions, in->run->tables, in->run->phantom, estimator, &in->electron};
  auto dose = std::make_unique<DoseGrid>();
  auto sd = std::make_unique<DoseGrid>();
  uint64_t seed = 1;
  double relativeVariance = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> done{0};
    const DoseMoments moments = runBatches(inputs, {.seed = seed++, .threads = static_cast<int>(state.range(1))}, done);
    estimateDose(moments, *dose, *sd);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    relativeVariance = 0;
    for (int iy = 1; iy <= 10; ++iy)
      for (int ia = 1; ia <= 10; ++ia) {
        const double total = double(dose->at(1, ia, 1, iy)) + dose->at(2, ia, 1, iy);
        const double var = std::pow(double(sd->at(1, ia, 1, iy)), 2) + std::pow(double(sd->at(2, ia, 1, iy)), 2);
        relativeVariance += var / (total * total) / 100.0;
      }
  }
  state.counters["rel_sigma"] = std::sqrt(relativeVariance);
  state.counters["run_seconds"] = seconds;
  state.counters["efficiency"] = 1.0 / (relativeVariance * seconds);
  state.SetLabel(estimator == Estimator::TrackLength ? "track-length" : "analog");
}
BENCHMARK(BM_Efficiency)
    ->ArgsProduct({{0, 1}, {2}})
    ->ArgNames({"track_length", "threads"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
