// veltaro-joken: writes joken.dat into the current directory from the
// conditions window's defaults and a spectrum file, without a display, so the
// engine can be run from scripts. Same checks and writer as the window.
//
//   veltaro-joken SPECTRUM.csv [--histories N] [--phantom 1..4] [--result NAME]
//                              [--focus CM] [--width-rotation CM] [--width-axial CM]
//                              [--lung-density G_PER_CM3]
//   veltaro-joken --help
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "conditions.h"
#include "halvit_file.h"
#include "joken_file.h"
#include "joken_options.h"
#include "run_conditions.h"
#include "weight_range.h"

using namespace veltaro;

int main(int argc, char* argv[]) {
  const JokenCommandLine line = parseJokenCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.outcome) {
    case JokenCommandLine::Outcome::Help:
      std::cout << line.text;
      return 0;
    case JokenCommandLine::Outcome::Refused:
      std::cerr << "veltaro-joken: " << line.text << "\n" << kJokenUsage;
      return 1;
    case JokenCommandLine::Outcome::Run:
      break;
  }
  const std::filesystem::path& spectrumPath = line.spectrumPath;
  const std::string spectrumName = spectrumPath.filename().string();
  const ConditionsEntries& entries = line.entries;
  const short phantom = line.phantom;

  SpectrumData spectrum;
  SpectrumProblem problem = readSpectrumFile(spectrumPath, spectrum);
  if (!problem.ok()) {
    std::cerr << spectrumPath.string() << ": " << problem.text << "\n";
    return 1;
  }
  TakenConditions taken;
  switch (takeConditions(entries, taken)) {
    case EntriesProblem::None:
      break;
    case EntriesProblem::InputError:
      std::cerr << "input error: widths below 10 / 1 cm, lung density not above 0, or a number out of range\n";
      return 1;
    case EntriesProblem::ResultNameTooLong:
      std::cerr << "result name longer than 25 bytes\n";
      return 1;
    case EntriesProblem::ResultNameHasFolder:
      std::cerr << "result name must not contain / or \\\n";
      return 1;
    case EntriesProblem::ResultNameEmpty:
      std::cerr << "the result file name is empty\n";
      return 1;
  }
  const std::string bytes = formatJoken(phantom, taken, spectrumName, spectrum);
  // What the engine would refuse or misread is not written.
  std::string refusal = conditionsProblem(bytes, kJokenFileName);
  if (refusal.empty()) refusal = weightRangeProblemIn(bytes, ".");
  if (!refusal.empty()) {
    std::cerr << "the engine would not run these conditions: " << refusal << "\n";
    return 1;
  }
  std::string reason;
  if (!writeJokenFile(kJokenFileName, bytes, &reason)) {
    std::cerr << "cannot write " << kJokenFileName << ": " << reason << "\n";
    return 1;
  }
  std::cout << "wrote " << kJokenFileName << " (" << taken.resultName << ")\n";
  return 0;
}
