// Photon histories per second, and cell steps per second, of a run under the
// default conditions: adult phantom, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm,
// the shipped 120 kV sample spectrum and the delivered data files. Each
// iteration of the exact mode runs 9 x 10000 histories shared among the
// spectrum's bins the way the driver shares them; the parallel mode's
// iterations are whole runs (below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "default_run.h"
#include "interaction_tables.h"
#include "parallel_run.h"
#include "phantom.h"
#include "run_conditions.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "transport.h"

namespace {

constexpr double kHistoriesPerIteration = 90000.0;

std::unique_ptr<RunState> benchmarkRun() {
  auto run = defaultRun();
  run->conditions.historyCount = static_cast<float>(kHistoriesPerIteration);
  return run;
}

// One iteration's histories again, counting the cells visited; kept apart from
// the timed loop so that the engine's own loop pays nothing for the count.
int64_t countCellSteps(RunState run) {
  int64_t steps = 0;
  AttenuationCache cache(run.tables, run.phantom);
  auto score = [&run](const PhotonState& p, float deposit, DepositKind kind) {
    return scoreDeposit(run.dose, run.phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass, kind) !=
           ScoreOutcome::EndHistory;
  };
  forEachUnit(run.conditions, [&](int part, int bin, int64_t histories) {
    const FocusPosition focus = placeFocus(run.conditions.focusDistance, part);
    for (int64_t h = histories; h > 0; --h) {
      PhotonState photon;
      if (startHistory(run.conditions, run.tables, run.phantom, focus, bin, run.random, run.air, photon))
        runHistory(run.tables, run.phantom, run.random, cache, photon, score, [&steps] { ++steps; });
    }
  });
  return steps;
}

void BM_DefaultRun(benchmark::State& state) {
  auto run = benchmarkRun();
  auto counted = std::make_unique<RunState>(*run);
  const int64_t stepsPerIteration = countCellSteps(*counted);
  int64_t histories = 0;
  for (auto _ : state) {
    forEachUnit(run->conditions, [&](int part, int bin, int64_t n) {
      if (n > 0) simulateHistories(*run, part, bin, n);
      histories += n;
    });
    benchmark::DoNotOptimize(run->dose.value[0][0][0][0]);
  }
  state.counters["histories"] = benchmark::Counter(static_cast<double>(histories), benchmark::Counter::kIsRate);
  state.counters["cell_steps"] =
      benchmark::Counter(static_cast<double>(stepsPerIteration) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["steps_per_history"] =
      static_cast<double>(stepsPerIteration) * state.iterations() / static_cast<double>(histories);
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// The same by wall-clock time, the measure of the parallel runs below.
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The parallel mode on the same conditions: all 64 batches of a run of
// kParallelHistories histories per iteration on state.range(0) threads, the
// batches' tallying included. Its "histories" rate compares directly with
// BM_DefaultRun's.
constexpr float kParallelHistories = 3.6e6f;

void BM_ParallelRun(benchmark::State& state) {
  auto run = benchmarkRun();
  run->conditions.historyCount = kParallelHistories;
  const RunInputs inputs{run->conditions, run->tables, run->phantom};
  const int64_t perIteration = historiesOfRun(run->conditions);
  uint64_t seed = 1;
  for (auto _ : state) {
    std::atomic<int64_t> done{0};
    const DoseMoments moments = runBatches(inputs, {.seed = seed++, .threads = static_cast<int>(state.range(0))}, done);
    benchmark::DoNotOptimize(moments.airSum);
  }
  state.counters["histories"] =
      benchmark::Counter(static_cast<double>(perIteration) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParallelRun)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The parallel mode's work for one core, on the benchmark's own thread, so that
// its rate is per CPU second like BM_DefaultRun's and stays comparable when
// other processes share the machine: every batch run and tallied in turn.
void BM_ParallelBatchesOneCore(benchmark::State& state) {
  auto run = benchmarkRun();
  run->conditions.historyCount = kParallelHistories;
  const RunInputs inputs{run->conditions, run->tables, run->phantom};
  const int64_t perIteration = historiesOfRun(run->conditions);
  auto grid = std::make_unique<BatchGrid>();
  uint64_t seed = 1;
  for (auto _ : state) {
    DoseMoments moments;
    std::atomic<int64_t> done{0};
    for (int b = 0; b < kBatches; ++b) {
      grid->clear();
      runBatch(inputs, seed, b, *grid, done);
      moments.addBatch(*grid);
    }
    ++seed;
    benchmark::DoNotOptimize(moments.airSum);
  }
  state.counters["histories"] =
      benchmark::Counter(static_cast<double>(perIteration) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParallelBatchesOneCore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
