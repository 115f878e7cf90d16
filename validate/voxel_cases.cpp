#include "voxel_cases.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "input_error.h"
#include "input_file.h"
#include "options.h"
#include "voxel_description.h"

namespace fs = std::filesystem;

FieldShape torsoField() { return {60.0, 25.0, 0.5, BeamField::Rectangle}; }

FieldShape cylinderField(double collimationMm) { return {60.0, 16.0, collimationMm / 20.0, BeamField::Rectangle}; }

std::string organCsv(const std::string& label, const std::vector<OrganDose>& organs) {
  std::string text = label + ",ev_per_history,ev_per_history_sd\n";
  char line[256];
  for (const OrganDose& d : organs) {
    std::snprintf(line, sizeof line, ",%.6g,%.3g\n", d.evPerHistory, d.evPerHistorySd);
    text += d.name + line;
  }
  return text;
}

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "veltaro-validate: %s\n", message.c_str());
  return 1;
}

}  // namespace

bool parseSeed(const std::string& text, uint64_t& seed) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  return error == std::errc() && end == text.data() + text.size();
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(part, path, error);
  return !error;
}

int runVoxelCase(int argc, char** argv) {
  const std::string caseName = argv[1];
  const bool torso = caseName == kTorsoCase;
  std::string spectrumFile, stem, seedText = "1";
  double energy = 0, angle = 0, collimation = 0, histories = torso ? 2e7 : 1e7;
  int threads = 0;
  bool continuous = false;
  CLI::App cli{torso ? "Runs the voxelized adult torso of the published CT reference case 5 and gives the energy "
                       "deposited per emitted photon in each organ, with its 1-sigma uncertainty."
                     : "Runs the 32 cm PMMA cylinder of the published CT reference case 4.1 in a fixed fan and gives "
                       "the energy deposited per emitted photon in the four 1 cm slices from the beam plane.",
               "veltaro-validate " + caseName};
  std::string caseArgument;
  cli.add_option("CASE", caseArgument, "the case")->required();
  auto* energyOption = cli.add_option("--energy", energy, "photons of one energy, keV (5 to 150)");
  auto* spectrumOption = cli.add_option(
      "--spectrum", spectrumFile,
      "a spectrum table: rows of energy (keV) and relative fluence; equally spaced rows are read as the lower "
      "edges of bins as wide as their spacing, photons uniform in each bin");
  energyOption->excludes(spectrumOption);
  CLI::Option* angleOption = nullptr;
  CLI::Option* continuousOption = nullptr;
  CLI::Option* collimationOption = nullptr;
  if (torso) {
    angleOption = cli.add_option("--angle", angle,
                                 "one fixed focus angle, degrees (0: the focus in front of the patient, 90: on the "
                                 "patient's right)");
    continuousOption = cli.add_flag("--continuous", continuous, "a continuous rotation: an angle drawn per photon");
    angleOption->excludes(continuousOption);
  } else {
    collimationOption =
        cli.add_option("--collimation", collimation, "the beam's width along the axis at the axis, mm")->required();
  }
  std::string estimator = "analog";
  cli.add_option("--estimator", estimator,
                 "analog (deposits where photons interact, the default) or track-length (the expected deposit "
                 "along every flight)")
      ->check(CLI::IsMember({"track-length", "analog"}));
  cli.add_option("--histories", histories, "photons emitted");
  cli.add_option("--threads", threads, "worker threads, 0 = every core (default)");
  cli.add_option("--seed", seedText, "the seed, a whole number 0 to 18446744073709551615 (default 1)");
  double splitting = kVoxelSplittingCm;
  cli.add_option("--splitting", splitting,
                 "splitting along the axis: importance doubling every CM cm beyond the beam (0: none; default 3)")
      ->type_name("CM");
  cli.add_option("-o,--output", stem, "stem of the output STEM.csv");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return cli.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "veltaro-validate: %s\n%s", error.what(), cli.help().c_str());
    return 1;
  }
  const bool energyGiven = energyOption->count() > 0, spectrumGiven = spectrumOption->count() > 0;
  if (int(energyGiven) + int(spectrumGiven) != 1) return refuse("give the beam: --energy KEV or --spectrum FILE");
  if (energyGiven && !(energy >= 5.0 && energy <= 150.0)) return refuse("--energy needs an energy from 5 to 150 keV");
  if (torso && angleOption->count() + continuousOption->count() != 1)
    return refuse("give the focus: --angle DEG or --continuous");
  if (!torso && !(collimation > 0 && collimation <= 200))
    return refuse("--collimation needs a width from above 0 to 200 mm");
  if (!(histories >= 1e3 && histories <= 1e12)) return refuse("--histories needs a count from 1E+03 to 1E+12");
  if (!(splitting == 0 || (splitting >= 0.5 && splitting <= 100)))
    return refuse("--splitting needs 0 (none) or a distance from 0.5 to 100 cm");
  if (threads < 0 || threads > 1024) return refuse("--threads needs a whole number from 0 to 1024");
  uint64_t seed = 1;
  if (!parseSeed(seedText, seed))
    return refuse("--seed needs a whole number from 0 to 18446744073709551615, not \"" + seedText + "\"");

  VoxelRunSettings settings;
  std::string beamName;
  try {
    if (energyGiven) {
      settings.spectrum = lineSpectrum(energy);
      std::ostringstream name;
      name << energy << "keV";
      beamName = name.str();
    } else {
      settings.spectrum = tableSpectrum(spectrumFile, readInputBytes(spectrumFile));
      beamName = fs::path(spectrumFile).stem().string();
    }
  } catch (const InputError& error) {
    return refuse(error.what());
  }
  if (torso) {
    settings.shape = torsoField();
    settings.plan.kind = continuous ? RotationKind::Continuous : RotationKind::Fixed;
    settings.plan.angleDeg = continuous ? 0.0 : angle;
  } else {
    settings.shape = cylinderField(collimation);
    settings.plan.kind = RotationKind::Fixed;
    settings.plan.angleDeg = 0;
  }
  settings.histories = static_cast<int64_t>(histories);
  settings.estimator = estimator == "analog" ? VoxelEstimator::Analog : VoxelEstimator::TrackLength;
  settings.seed = seed;
  settings.threads = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  settings.doseCellMm = 10;
  settings.splittingStepCm = splitting;
  if (stem.empty()) {
    std::ostringstream name;
    name << caseName << "-" << beamName << "-";
    if (torso)
      name << (continuous ? std::string("continuous") : std::to_string(static_cast<int>(angle)) + "deg");
    else
      name << collimation << "mm";
    stem = name.str();
  }

  const fs::path tools = fs::canonical("/proc/self/exe").parent_path();
  const fs::path worldFile = tools / (torso ? kTorsoWorld : kCylinderWorld);
  std::ostringstream source;
  if (torso && continuous)
    source << "continuous rotation";
  else if (torso)
    source << "focus at " << angle << " degrees";
  else
    source << collimation << " mm collimation";
  std::printf("%s: %s, %s, %.3g photons\n", caseName.c_str(), beamName.c_str(), source.str().c_str(), histories);
  std::printf("Spectrum: %s\n", settings.spectrum.reading.c_str());
  const std::string split =
      splitting > 0 ? "importance doubling every " + shortNumber(splitting) + " cm along the axis" : "none";
  std::printf("Splitting: %s\n", split.c_str());
  try {
    const VoxelWorldDescription description = readVoxelWorld(worldFile.string());
    const VoxelGrid grid = voxelGridOf(description);
    const VoxelPhysics physics = voxelPhysicsOf(grid, settings.threads, kVoxelBlockShift,
                                                settings.estimator == VoxelEstimator::TrackLength);
    const VoxelRunResult result = runVoxelWorld(grid, physics, settings);
    std::printf("%-18s %14s %12s\n", torso ? "organ" : "volume", "eV/photon", "1 sigma");
    for (const OrganDose& d : result.organs)
      std::printf("%-18s %14.2f %12.2f\n", d.name.c_str(), d.evPerHistory, d.evPerHistorySd);
    std::printf("%.1f s of histories on %d threads\n", result.seconds, settings.threads);
    if (!writeWholeFile(stem + ".csv", organCsv(torso ? "organ" : "volume", result.organs)))
      return refuse(stem + ".csv: cannot be written");
    std::printf("Figures: %s.csv\n", stem.c_str());
  } catch (const InputError& error) {
    return refuse(error.what());
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  return 0;
}
