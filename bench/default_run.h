#pragma once
// The default conditions of the benchmarks: the conditions file the front end
// writes for the shipped 120 kV sample spectrum and the window's default
// entries (adult phantom, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm), read back
// by the engine with the delivered data files.
#include <unistd.h>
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
#include "run_state.h"

inline std::unique_ptr<RunState> defaultRun() {
  const std::filesystem::path spectrum = std::filesystem::path(VELTARO_SOURCE_DIR) / "samples" / "Sample-120kV.csv";
  veltaro::SpectrumData data;
  if (!veltaro::readSpectrumFile(spectrum, data).ok()) throw std::runtime_error("cannot read " + spectrum.string());
  veltaro::ConditionsEntries entries;
  entries.resultName = "bench";
  veltaro::TakenConditions taken;
  veltaro::takeConditions(entries, taken);
  const std::filesystem::path joken =
      std::filesystem::temp_directory_path() / ("bench_joken_" + std::to_string(getpid()) + ".dat");
  if (!veltaro::writeJokenFile(joken, veltaro::formatJoken(1, taken, spectrum.filename().string(), data)))
    throw std::runtime_error("cannot write " + joken.string());
  auto run = std::make_unique<RunState>();
  seedGenerator(run->random);
  loadInteractionData(run->tables, VELTARO_WORK_DIR);
  readRunConditions(run->conditions, joken.string());
  std::filesystem::remove(joken);
  loadPhantom(run->phantom, run->conditions.phantomCode, run->conditions.lungDensity, VELTARO_WORK_DIR);
  return run;
}
