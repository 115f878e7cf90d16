#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "fluence_table.h"

namespace {

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A whole number in [0, limit] written in decimal digits only.
std::optional<uint64_t> wholeNumber(const std::string& text, uint64_t limit) {
  if (!allDigits(text)) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
  return value;
}

// A positive finite decimal number ("1", "0.5", "2e-1"), nothing else.
std::optional<double> positiveNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

// The options' values that are read after parsing, as they were written.
struct OptionTexts {
  std::string threads, seed, target, energy;
  std::string projections, angle, startAngle, pitch, scanLength, doseVoxel, splitting;
};

// A finite decimal number, nothing else.
std::optional<double> finiteNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// An option whose value is one of `names`.
void addChoice(CLI::App& app, const char* name, std::string& into, std::initializer_list<const char*> names,
               const std::string& help) {
  app.add_option(name, into, help)->check(CLI::IsMember(std::vector<const char*>(names)))->type_name("NAME");
}

// Every option and its help.
void addOptions(CLI::App& app, RunOptions& options, OptionTexts& texts) {
  app.add_flag("--yes", options.yes, "no Enter waits (any mode)")->disable_flag_override();
  app.add_option("--threads", texts.threads,
                 "parallel mode on N threads, 0 = every core (0..1024); also writes NAME.sd3 and NAME.run.json")
      ->type_name("N");
  app.add_option("--seed", texts.seed, "parallel mode with random seed S (a whole number, default 1)")->type_name("S");
  addChoice(app, "--estimator", options.estimator, {"track-length", "analog"},
            "dose estimator of the parallel mode: track-length (expected deposit along every flight, "
            "the default) or analog (deposits at interaction points)");
  addChoice(app, "--reference", options.reference, {"tally", "quadrature"},
            "in-air reference of the parallel mode: quadrature (the expected value of the rays through the "
            "centre window from the source model, without noise, the default) or tally (those rays as sampled)");
  addChoice(app, "--primary", options.primary, {"histories", "quadrature", "auto"},
            "primary dose of the parallel mode: auto (quadrature where the beam allows it, histories "
            "otherwise, the default), quadrature (the first flights' expected value by tracing rays, without "
            "noise) or histories (scored along the sampled first flights)");
  addChoice(app, "--field", options.field, {"arc", "rectangle"},
            "how the parallel mode's source reads the field between the beam widths at the centre: arc "
            "(fan and cone angles uniform, a field of constant angular thickness, the default) or rectangle "
            "(directions uniform per solid angle in the pyramid through the rectangle of the widths)");
  app.add_option("--phantom", options.phantom,
                 "parallel mode only: the phantom described in FILE (JSON) in place of the chest phantom of "
                 "joken.dat")
      ->type_name("FILE");
  app.add_option("--spectrum", options.spectrum,
                 "parallel mode only: the spectrum table FILE (rows of energy in keV and relative fluence) in "
                 "place of the spectrum of joken.dat")
      ->type_name("FILE");
  app.add_option("--energy", texts.energy,
                 "parallel mode only: photons of the one energy KEV (5 to 150) in place of the spectrum of joken.dat")
      ->type_name("KEV");
  app.add_option("--target-uncertainty", texts.target,
                 "parallel mode that stops once the mean relative 1-sigma of the total dose over the centre "
                 "region's cells is at most P per cent (P > 0), or at the history count of joken.dat")
      ->type_name("P");
  app.add_option("--projections", texts.projections,
                 "voxel worlds: N focus positions equally spaced over a full turn from the start angle")
      ->type_name("N");
  app.add_flag("--continuous", options.continuous,
               "voxel worlds: a continuous rotation, the focus angle drawn for every history (the default)")
      ->disable_flag_override();
  app.add_option("--angle", texts.angle,
                 "voxel worlds: one fixed focus angle in degrees (0: the focus in front of the patient, 90: on the "
                 "patient's right)")
      ->type_name("DEG");
  app.add_option("--start-angle", texts.startAngle, "voxel worlds: the angle of the first projection, degrees")
      ->type_name("DEG");
  app.add_option("--pitch", texts.pitch,
                 "voxel worlds: a helical scan of pitch P (table feed per turn over the beam's axial width); "
                 "needs --scan-length")
      ->type_name("P");
  app.add_option("--scan-length", texts.scanLength,
                 "voxel worlds: the helix's length along the axis, cm, centred on the isocentre; the focus moves "
                 "toward the patient's head")
      ->type_name("CM");
  app.add_option("--dose-voxel", texts.doseVoxel,
                 "voxel worlds: the dose volume's cell size in mm (whole world voxels; default 2.5)")
      ->type_name("MM");
  app.add_option("--splitting", texts.splitting,
                 "voxel worlds: photons split (and roulette on the way back) by distance along the axis from the "
                 "beam, importance doubling every CM cm (default 3; 0: none)")
      ->type_name("CM");
}

// The numbers of --threads, --seed and --target-uncertainty into `options`;
// what is wrong with one (empty when nothing is).
std::string readNumbers(const CLI::App& app, const OptionTexts& texts, RunOptions& options) {
  if (app.count("--threads") > 0) {
    const auto n = wholeNumber(texts.threads, kMaxThreads);
    if (!n) return "--threads needs a whole number from 0 to 1024, not \"" + texts.threads + "\"";
    options.threads = static_cast<int>(*n);
  }
  if (app.count("--seed") > 0) {
    const auto s = wholeNumber(texts.seed, UINT64_MAX);
    if (!s) return "--seed needs a whole number from 0 to 18446744073709551615, not \"" + texts.seed + "\"";
    options.seed = *s;
  }
  if (app.count("--target-uncertainty") > 0) {
    const auto p = positiveNumber(texts.target);
    if (!p) return "--target-uncertainty needs a number of per cent above 0, not \"" + texts.target + "\"";
    options.targetUncertainty = *p;
  }
  return "";
}

// The source and dose-volume options of voxel worlds; whether the phantom is
// one is known only once it is read.
std::string readVoxelOptions(const CLI::App& app, const OptionTexts& texts, RunOptions& options) {
  const char* voxelOnly[] = {"--projections", "--continuous", "--angle", "--start-angle",
                             "--pitch",       "--scan-length", "--dose-voxel", "--splitting"};
  for (const char* option : voxelOnly)
    if (app.count(option) > 0 && (!options.parallel() || options.phantom.empty()))
      return std::string(option) + " needs a voxel world: give --phantom WORLD.json and the parallel mode with it";
  const int paths = int(app.count("--projections") > 0) + int(options.continuous) + int(app.count("--angle") > 0) +
                    int(app.count("--pitch") > 0);
  if (paths > 1) return "--projections, --continuous, --angle and --pitch each choose the focus's path; give one";
  if (app.count("--projections") > 0) {
    const auto n = wholeNumber(texts.projections, 1000000);
    if (!n || *n < 1) return "--projections needs a whole number from 1 to 1000000, not \"" + texts.projections + "\"";
    options.projections = static_cast<int>(*n);
  }
  if (app.count("--angle") > 0) {
    const auto a = finiteNumber(texts.angle);
    if (!a) return "--angle needs an angle in degrees, not \"" + texts.angle + "\"";
    options.angle = *a;
  }
  if (app.count("--start-angle") > 0) {
    const auto a = finiteNumber(texts.startAngle);
    if (!a) return "--start-angle needs an angle in degrees, not \"" + texts.startAngle + "\"";
    if (app.count("--angle") > 0) return "--start-angle does not go with --angle, which fixes the angle";
    options.startAngle = *a;
    options.startAngleGiven = true;
  }
  if ((app.count("--pitch") > 0) != (app.count("--scan-length") > 0))
    return "a helical scan needs both --pitch P and --scan-length CM";
  if (app.count("--pitch") > 0) {
    const auto p = positiveNumber(texts.pitch);
    if (!p || *p > 10) return "--pitch needs a number above 0 and at most 10, not \"" + texts.pitch + "\"";
    const auto l = positiveNumber(texts.scanLength);
    if (!l || *l > 500) return "--scan-length needs a length above 0 and at most 500 cm, not \"" + texts.scanLength + "\"";
    options.pitch = *p;
    options.scanLength = *l;
  }
  if (app.count("--dose-voxel") > 0) {
    const auto mm = positiveNumber(texts.doseVoxel);
    if (!mm || *mm > 100) return "--dose-voxel needs a size above 0 and at most 100 mm, not \"" + texts.doseVoxel + "\"";
    options.doseVoxel = *mm;
    options.doseVoxelGiven = true;
  }
  if (app.count("--splitting") > 0) {
    const auto cm = finiteNumber(texts.splitting);
    if (!cm || *cm < 0 || (*cm > 0 && *cm < 0.5) || *cm > 100)
      return "--splitting needs 0 (none) or a distance from 0.5 to 100 cm, not \"" + texts.splitting + "\"";
    options.splitting = *cm;
    options.splittingGiven = true;
  }
  return "";
}

// The options of the parallel mode alone, checked against the mode and each
// other, the energy read into `options`; what is wrong (empty when nothing is).
std::string readParallelOptions(const CLI::App& app, const OptionTexts& texts, RunOptions& options) {
  // Without the parallel mode the exact mode would run and leave them
  // unheard, whatever their value.
  for (const char* option :
       {"--estimator", "--reference", "--primary", "--field", "--phantom", "--spectrum", "--energy"})
    if (app.count(option) > 0 && !options.parallel())
      return std::string(option) +
             " needs the parallel mode: give --threads N or --seed S (or --target-uncertainty P) with it";
  if (app.count("--spectrum") > 0 || app.count("--energy") > 0) {
    if (app.count("--spectrum") > 0 && app.count("--energy") > 0)
      return "--spectrum and --energy each give the beam; give one of them";
    if (app.count("--spectrum") > 0 && options.spectrum.empty())
      return "--spectrum needs the name of a spectrum table file";
    if (app.count("--energy") > 0) {
      const auto kev = positiveNumber(texts.energy);
      if (!kev || *kev < kLowestBeamEnergy || *kev > kHighestBeamEnergy)
        return "--energy needs an energy from 5 to 150 keV, not \"" + texts.energy + "\"";
      options.energy = *kev;
    }
  }
  if (app.count("--phantom") > 0 && options.phantom.empty())
    return "--phantom needs the name of a phantom description file";
  return readVoxelOptions(app, texts, options);
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
  CLI::App app{
      "Morvek: absorbed dose in a chest phantom during one CT rotation, by Monte Carlo.\n"
      "Reads joken.dat and the data files in the current directory and writes the result\n"
      "file named there. Without options: the exact mode, one fixed random stream, two\n"
      "Enter waits.",
      "Morvek"};
  app.get_formatter()->column_width(22);
  ParsedOptions parsed;
  OptionTexts texts;
  addOptions(app, parsed.options, texts);

  auto usageError = [&](const std::string& message) {
    parsed.run = false;
    parsed.exitStatus = 1;
    parsed.text = "Morvek: " + message + "\n" + app.help();
    return parsed;
  };
  // A flag takes no value: "--yes=..." is refused whatever follows, so that
  // no text rides along into the run record.
  for (const std::string& argument : arguments)
    if (argument.rfind("--yes=", 0) == 0) return usageError("--yes is a flag and takes no value");
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.run = false;
    parsed.text = app.help();
    return parsed;
  } catch (const CLI::ParseError& error) {
    return usageError(error.what());
  }
  if (const std::string problem = readNumbers(app, texts, parsed.options); !problem.empty()) return usageError(problem);
  parsed.options.estimatorGiven = app.count("--estimator") > 0;
  if (const std::string problem = readParallelOptions(app, texts, parsed.options); !problem.empty())
    return usageError(problem);
  return parsed;
}
