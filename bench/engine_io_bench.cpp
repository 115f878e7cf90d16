// The engine's file work outside the history loop: writing a full result file
// and loading every input before the banner.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "driver.h"
#include "result_file.h"
#include "test_fixtures.h"
#include "text_io.h"

namespace {

// A dose grid with no zero cell, the most digits a result file can need.
std::unique_ptr<RunState> runWithDose() {
  auto run = std::make_unique<RunState>();
  run->conditions.phantomCode = 1;
  run->conditions.lungDensity = 0.25f;
  run->conditions.spectrumName = readNameField("sample120kV.csv");
  run->conditions.resultName = readNameField("bench.dos3");
  run->conditions.focusDistance = 60.0f;
  run->conditions.beamWidthRotation = 50.0f;
  run->conditions.beamWidthAxial = 2.0f;
  run->conditions.historyCount = 1e8f;
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> noise(0.5f, 1.5f);
  for (int m = 1; m <= kDoseKinds; ++m)
    for (int iz = 1; iz <= kDoseAxial; ++iz)
      for (int iy = 1; iy <= kDoseDepth; ++iy)
        for (int ia = 1; ia <= kDoseLateral; ++ia)
          run->dose.at(m, ia, iz, iy) = noise(generator) * 0.3f / static_cast<float>(iy * iz);
  return run;
}

void BM_FormatResultFile(benchmark::State& state) {
  const auto run = runWithDose();
  std::string bytes;
  for (auto _ : state) {
    formatResultFile(bytes, run->conditions, run->dose);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FormatResultFile)->Unit(benchmark::kMillisecond);

// Formatting, writing, flushing to disk and renaming into place.
void BM_WriteResultFile(benchmark::State& state) {
  const auto run = runWithDose();
  fixtures::TempDir dir;
  for (auto _ : state) {
    const std::string error = writeResultFile(run->conditions, run->dose, dir.str());
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kResultFileBytes));
}
BENCHMARK(BM_WriteResultFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three tables, joken.dat and the adult map. The delivered data files are
// used when the build has staged them; the fixtures stand in otherwise.
void BM_LoadInputs(benchmark::State& state) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path());
  int staged = 0;
  for (const char* name : {"ICRUSoft.dat", "AirMUtr.dat", "Mus.dat", "Chest-Adult.dat"}) {
    const std::filesystem::path source = std::filesystem::path(VELTARO_WORK_DIR) / name;
    if (std::filesystem::exists(source)) {
      std::filesystem::copy_file(source, dir / name, std::filesystem::copy_options::overwrite_existing);
      ++staged;
    }
  }
  state.SetLabel(staged == 4 ? "delivered data" : "fixture data");
  auto run = std::make_unique<RunState>();
  for (auto _ : state) {
    loadRun(*run, dir.str());
    benchmark::DoNotOptimize(run->phantom.code);
  }
}
BENCHMARK(BM_LoadInputs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
