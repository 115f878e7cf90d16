// veltaro-joken: writes joken.dat into the current directory from the
// conditions window's defaults and a spectrum file, without a display, so the
// engine can be run from scripts. Same checks and writer as the window.
//
//   veltaro-joken SPECTRUM.csv [--histories N] [--phantom 1..4] [--result NAME]
//                              [--focus CM] [--width-rotation CM] [--width-axial CM]
//                              [--lung-density G_PER_CM3]
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "conditions.h"
#include "joken_file.h"
#include "halvit_file.h"
#include "run_conditions.h"
#include "weight_range.h"

using namespace veltaro;

namespace {

int usage() {
  std::cerr << "usage: veltaro-joken SPECTRUM.csv [--histories N] [--phantom 1..4] [--result NAME]\n"
               "                     [--focus CM] [--width-rotation CM] [--width-axial CM] [--lung-density G]\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return usage();
  const std::filesystem::path spectrumPath = argv[1];
  const std::string spectrumName = spectrumPath.filename().string();
  ConditionsEntries entries;
  entries.resultName = resultNameFor(spectrumName);
  short phantom = 1;
  for (int i = 2; i < argc; ++i) {
    if (i + 1 >= argc) return usage();
    const std::string option = argv[i];
    const std::string value = argv[++i];
    if (option == "--histories") {
      entries.historyCount = value;
    } else if (option == "--result") {
      entries.resultName = value;
    } else if (option == "--focus") {
      entries.focusDistance = value;
    } else if (option == "--width-rotation") {
      entries.beamWidthRotation = value;
    } else if (option == "--width-axial") {
      entries.beamWidthAxial = value;
    } else if (option == "--lung-density") {
      entries.lungDensity = value;
    } else if (option == "--phantom" && value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
      phantom = static_cast<short>(value[0] - '0');
    } else {
      return usage();
    }
  }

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
