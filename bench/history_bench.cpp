// Photon histories per second, and cell steps per second, of a run under the
// default conditions: adult phantom, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm,
// the shipped 120 kV sample spectrum and the delivered data files. Each
// iteration runs 9 x 10000 histories shared among the spectrum's bins the way
// the driver shares them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "conditions.h"
#include "halvit_file.h"
#include "interaction_tables.h"
#include "joken_file.h"
#include "phantom.h"
#include "run_conditions.h"
#include "simulation.h"
#include "source.h"
#include "transport.h"

namespace {

constexpr double kHistoriesPerIteration = 90000.0;

// The conditions file the front end writes for a spectrum file and the
// default entries.
void writeConditions(const std::filesystem::path& spectrum, const std::filesystem::path& joken) {
  veltaro::SpectrumData data;
  if (!veltaro::readSpectrumFile(spectrum, data).ok()) throw std::runtime_error("cannot read " + spectrum.string());
  veltaro::ConditionsEntries entries;
  entries.resultName = "bench";
  veltaro::TakenConditions taken;
  veltaro::takeConditions(entries, taken);
  if (!veltaro::writeJokenFile(joken, veltaro::formatJoken(1, taken, spectrum.filename().string(), data)))
    throw std::runtime_error("cannot write " + joken.string());
}

std::unique_ptr<RunState> benchmarkRun() {
  auto run = std::make_unique<RunState>();
  const std::filesystem::path joken = std::filesystem::temp_directory_path() / "history_bench_joken.dat";
  writeConditions(std::filesystem::path(VELTARO_SOURCE_DIR) / "samples" / "Sample-120kV.csv", joken);
  seedGenerator(run->random);
  loadInteractionData(run->tables, VELTARO_WORK_DIR);
  readRunConditions(run->conditions, joken.string());
  std::filesystem::remove(joken);
  loadPhantom(run->phantom, run->conditions.phantomCode, run->conditions.lungDensity, VELTARO_WORK_DIR);
  run->conditions.historyCount = static_cast<float>(kHistoriesPerIteration);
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
