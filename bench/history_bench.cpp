// Photon histories per second, and cell steps per second, of a run under the
// default conditions: adult phantom, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm,
// 120 kV spectrum. Each iteration runs 9 x 10000 histories shared among the
// spectrum's bins the way the driver shares them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "simulation.h"
#include "source.h"
#include "synthetic_run.h"
#include "transport.h"

namespace {

constexpr double kHistoriesPerIteration = 90000.0;

std::unique_ptr<RunState> benchmarkRun() {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, static_cast<float>(kHistoriesPerIteration));
  return run;
}

int64_t binHistories(const RunConditions& c, int bin) {
  return static_cast<int64_t>(c.spectrumWeight[bin] * c.historyCount / 9.0f);
}

// One iteration's histories again, counting the cells visited; kept apart from
// the timed loop so that the engine's own loop pays nothing for the count.
int64_t countCellSteps(RunState run) {
  int64_t steps = 0;
  AttenuationCache cache(run.tables, run.phantom);
  auto score = [&run](const PhotonState& p, float deposit, DepositKind kind) {
    return scoreDeposit(run.dose, run.phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass,
                        kind) != ScoreOutcome::EndHistory;
  };
  for (int k = 1; k <= 9; ++k) {
    const FocusPosition focus = placeFocus(run.conditions.focusDistance, k);
    for (int bin = 10; bin <= run.conditions.binLimit; ++bin)
      for (int64_t h = binHistories(run.conditions, bin); h > 0; --h) {
        PhotonState photon;
        if (startHistory(run, focus, bin, photon))
          runHistory(run.tables, run.phantom, run.random, cache, photon, score, [&steps] { ++steps; });
      }
  }
  return steps;
}

void BM_DefaultRun(benchmark::State& state) {
  auto run = benchmarkRun();
  auto counted = std::make_unique<RunState>(*run);
  const int64_t stepsPerIteration = countCellSteps(*counted);
  int64_t histories = 0;
  for (auto _ : state) {
    for (int k = 1; k <= 9; ++k)
      for (int bin = 10; bin <= run->conditions.binLimit; ++bin) {
        const int64_t n = binHistories(run->conditions, bin);
        if (n > 0) simulateHistories(*run, k, bin, n);
        histories += n;
      }
    benchmark::DoNotOptimize(run->dose.value[0][0][0][0]);
  }
  state.counters["histories"] = benchmark::Counter(static_cast<double>(histories), benchmark::Counter::kIsRate);
  state.counters["cell_steps"] = benchmark::Counter(
      static_cast<double>(stepsPerIteration) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["steps_per_history"] =
      static_cast<double>(stepsPerIteration) * state.iterations() / static_cast<double>(histories);
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
