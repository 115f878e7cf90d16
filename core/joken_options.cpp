#include "joken_options.h"

#include <CLI/CLI.hpp>

#include "command_line_problem.h"

namespace veltaro {

const char* const kJokenUsage =
    "usage: veltaro-joken SPECTRUM.csv [--histories N] [--phantom 1..4] [--result NAME]\n"
    "                     [--focus CM] [--width-rotation CM] [--width-axial CM] [--lung-density G]\n";

namespace {

std::string withDefault(const std::string& what, const std::string& value) { return what + " (default " + value + ")"; }

}  // namespace

JokenCommandLine parseJokenCommandLine(const std::vector<std::string>& arguments) {
  JokenCommandLine line;
  const ConditionsEntries defaults;
  std::string spectrum, phantom, result;
  CLI::App cli{
      "Writes joken.dat into the current directory from a spectrum file and the conditions window's defaults, "
      "with the window's checks and writer, so that the engine can be run from scripts. Numbers are read as the "
      "window reads them (\"12cm\" is 12).",
      "veltaro-joken"};
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cli.add_option("SPECTRUM.csv", spectrum, "spectrum file made by the spectrum program")->required()->type_name("");
  cli.add_option("--histories", line.entries.historyCount,
                 withDefault("number of photon histories", defaults.historyCount))
      ->type_name("N");
  cli.add_option("--phantom", phantom, "phantom: 1 adult, 2 10-year-old, 3 5-year-old, 4 1-year-old (default 1)")
      ->type_name("1..4");
  cli.add_option("--result", result,
                 "result file name without .dos3 (default: the spectrum file's name without its last four "
                 "characters)")
      ->type_name("NAME");
  cli.add_option("--focus", line.entries.focusDistance,
                 withDefault("focus to rotation-centre distance, cm", defaults.focusDistance))
      ->type_name("CM");
  cli.add_option("--width-rotation", line.entries.beamWidthRotation,
                 withDefault("beam width at the rotation centre in the rotation direction, cm, at least 10",
                             defaults.beamWidthRotation))
      ->type_name("CM");
  cli.add_option(
         "--width-axial", line.entries.beamWidthAxial,
         withDefault("beam width at the rotation centre along the body axis, cm, at least 1", defaults.beamWidthAxial))
      ->type_name("CM");
  cli.add_option("--lung-density", line.entries.lungDensity,
                 withDefault("lung density, g/cm^3, above 0", defaults.lungDensity))
      ->type_name("G");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    line.outcome = JokenCommandLine::Outcome::Help;
    line.text = cli.help();
    return line;
  } catch (const CLI::ParseError& error) {
    line.text = commandLineProblem(error, cli);
    return line;
  }

  // The phantom is a code, not a number: the window offers exactly four.
  if (cli.count("--phantom") > 0) {
    if (phantom.size() != 1 || phantom[0] < '1' || phantom[0] > '4') {
      line.text = "--phantom must be 1, 2, 3 or 4, not \"" + phantom + "\"";
      return line;
    }
    line.phantom = static_cast<short>(phantom[0] - '0');
  }
  line.spectrumPath = spectrum;
  line.entries.resultName = cli.count("--result") > 0 ? result : resultNameFor(line.spectrumPath.filename().string());
  line.outcome = JokenCommandLine::Outcome::Run;
  return line;
}

}  // namespace veltaro
