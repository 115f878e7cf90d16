#include "voxel_driver.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>

#include "console.h"
#include "console_watch.h"
#include "file_digest.h"
#include "input_error.h"
#include "input_file.h"
#include "nrrd_volume.h"
#include "organ_table.h"
#include "parallel_dialogue.h"
#include "parallel_run.h"
#include "result_set.h"
#include "run_conditions.h"
#include "run_progress.h"
#include "run_record.h"
#include "voxel_description.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using console::emptyLine;
using console::line;
using console::waitForEnter;

bool runsVoxelWorld(const RunOptions& options, const std::string& directory) {
  return !options.phantom.empty() && isVoxelWorldFile(pathInDirectory(directory, options.phantom));
}

RotationPlan rotationPlanOf(const RunOptions& o) {
  RotationPlan plan;
  plan.angleDeg = o.startAngle;
  if (o.projections) {
    plan.kind = RotationKind::Projections;
    plan.projections = *o.projections;
  } else if (o.angle) {
    plan.kind = RotationKind::Fixed;
    plan.angleDeg = *o.angle;
  } else if (o.pitch) {
    plan.kind = RotationKind::Helical;
    plan.pitch = *o.pitch;
    plan.scanLengthCm = o.scanLength.value_or(0);
  } else {
    plan.kind = RotationKind::Continuous;
  }
  return plan;
}

std::vector<std::string> voxelResultNames(const std::string& resultName) {
  return {besideResult(resultName, ".nrrd"), besideResult(resultName, "-sd.nrrd"),
          besideResult(resultName, "-organs.csv"), resultSetNames(resultName).record};
}

namespace {

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string planText(const RotationPlan& plan) {
  std::ostringstream text;
  switch (plan.kind) {
    case RotationKind::Fixed:
      text << "the focus fixed at " << plan.angleDeg << " degrees";
      break;
    case RotationKind::Projections:
      text << plan.projections << " projections over a full turn from " << plan.angleDeg << " degrees";
      break;
    case RotationKind::Continuous:
      text << "a continuous rotation (an angle drawn per history)";
      break;
    case RotationKind::Helical:
      text << "a helix of pitch " << plan.pitch << " over " << plan.scanLengthCm
           << " cm, the focus moving toward the head from " << plan.angleDeg << " degrees";
      break;
  }
  return text.str();
}

const char* planKind(RotationKind kind) {
  switch (kind) {
    case RotationKind::Fixed:
      return "fixed";
    case RotationKind::Projections:
      return "projections";
    case RotationKind::Continuous:
      return "continuous";
    case RotationKind::Helical:
      return "helical";
  }
  return "";
}

// What the run reads, loaded and checked before the banner.
struct VoxelInputs {
  RunConditions conditions;
  InteractionTables filter;  // Mus.dat's filter attenuation, for the filtration across the fan
  VoxelWorldDescription world;
  PhotonSpectrum spectrum;
  std::vector<InputDigest> digests;
};

VoxelInputs loadVoxelInputs(const std::string& directory, const RunOptions& options) {
  VoxelInputs in;
  const std::string joken = pathInDirectory(directory, "joken.dat");
  readRunConditions(in.conditions, joken);
  in.digests.push_back({"joken.dat", sha256OfFile(joken)});
  const std::string mus = pathInDirectory(directory, kFilterFile);
  loadFilterFile(in.filter, mus);
  in.digests.push_back({kFilterFile, sha256OfFile(mus)});
  const std::string worldPath = pathInDirectory(directory, options.phantom);
  in.world = readVoxelWorld(worldPath);
  in.digests.push_back({options.phantom, sha256OfFile(worldPath)});
  for (const std::string& volume : in.world.volumeFiles) {
    const fs::path path = fs::path(worldPath).parent_path() / volume;
    in.digests.push_back({(fs::path(options.phantom).parent_path() / volume).string(), sha256OfFile(path.string())});
  }
  if (!options.spectrum.empty()) {
    const std::string path = pathInDirectory(directory, options.spectrum);
    in.spectrum = tableSpectrum(options.spectrum, readInputBytes(path));
    in.digests.push_back({options.spectrum, sha256OfFile(path)});
  } else if (options.energy) {
    in.spectrum = lineSpectrum(*options.energy);
  } else {
    in.spectrum = binSpectrum(in.conditions);
  }
  return in;
}

// The dose volume's position in the patient: cell (0, 0, 0)'s centre and
// the axes' directions.
void placeVolume(const VoxelWorldDescription& world, const DoseCells& cells, NrrdVolume& v) {
  const char positive[3] = {'L', 'P', 'S'};
  for (int a = 0; a < 3; ++a) {
    const double sense = world.axes[static_cast<size_t>(a)] == positive[a] ? 1.0 : -1.0;
    // The cells' own count of world voxels: the last cell of an axis may hold
    // fewer, so the count is not the axis's voxels over its cells.
    const int per = cells.per[a];
    const double voxel = world.voxelMm[static_cast<size_t>(a)];
    v.spacingMm[a] = per * voxel;
    for (int b = 0; b < 3; ++b) v.directions[static_cast<size_t>(a)][static_cast<size_t>(b)] = a == b ? sense : 0.0;
    v.originMm[a] = world.originMm[static_cast<size_t>(a)] + sense * 0.5 * (per - 1) * voxel;
  }
}

NrrdVolume doseVolume(const VoxelWorldDescription& world, const VoxelRunResult& r, bool deviations) {
  NrrdVolume v;
  v.nx = r.cells.nx, v.ny = r.cells.ny, v.nz = r.cells.nz;
  v.components = 3;
  v.componentLabels = {"total", "primary", "scattered"};
  v.space = "left-posterior-superior";
  v.unit = deviations ? "per cent of the in-air kerma at the isocentre, 1 sigma" : "per cent of the in-air kerma at the isocentre";
  placeVolume(world, r.cells, v);
  const std::vector<float>* parts[3] = {deviations ? &r.totalSd : &r.total, deviations ? &r.primarySd : &r.primary,
                                        deviations ? &r.scatteredSd : &r.scattered};
  const size_t cells = r.total.size();
  v.values.resize(3 * cells);
  for (size_t c = 0; c < cells; ++c)
    for (size_t p = 0; p < 3; ++p) v.values[3 * c + p] = (*parts[p])[c];
  char kerma[64];
  std::snprintf(kerma, sizeof kerma, "%.9g", r.airKerma);
  v.keyValues.push_back({"air_kerma_kev_per_g_per_history", kerma});
  v.keyValues.push_back({"histories", std::to_string(r.histories)});
  return v;
}

std::vector<OrganRow> organRows(const VoxelRunResult& r) {
  std::vector<OrganRow> rows;
  for (const OrganDose& d : r.organs)
    rows.push_back({d.label, d.name, d.massG, d.evPerHistory, d.evPerHistorySd, d.percentAirKerma, d.percentAirKermaSd});
  return rows;
}

Json recordOf(const ParallelSetup& setup, const VoxelInputs& in, const VoxelRunSettings& settings,
              const VoxelRunResult& r, double cpu, int64_t startedAt, const std::vector<SetFile>& files,
              const std::vector<std::string>& roles, int processes) {
  const RunOptions& o = setup.options;
  Json j;
  j["record_version"] = kRunRecordVersion;
  j["engine"] = {{"name", "Morvek"}, {"version", kEngineVersion}};
  j["mode"] = "parallel";
  j["world"] = "voxel";
  j["arguments"] = setup.arguments;
  j["options"] = {{"yes", o.yes},
                  {"threads", o.threads ? Json(*o.threads) : Json(nullptr)},
                  {"seed", o.seedOrDefault()},
                  {"estimator", settings.estimator == VoxelEstimator::Analog ? "analog" : "track-length"},
                  {"field", o.field},
                  {"phantom", o.phantom},
                  {"dose_voxel_mm", o.doseVoxel},
                  {"splitting_cm", settings.splittingStepCm}};
  if (!o.spectrum.empty()) j["options"]["spectrum"] = o.spectrum;
  if (o.energy) j["options"]["energy_kev"] = *o.energy;
  const RunConditions& c = in.conditions;
  j["conditions"] = {{"focus_distance", c.focusDistance},
                     {"beam_width_rotation", c.beamWidthRotation},
                     {"beam_width_axial", c.beamWidthAxial},
                     {"history_count", c.historyCount},
                     {"spectrum_name", trimmedName(c.spectrumName)},
                     {"result_name", trimmedName(c.resultName)}};
  const RotationPlan& plan = settings.plan;
  j["source"] = {{"path", planKind(plan.kind)},
                 {"description", planText(plan)},
                 {"angle_deg", plan.angleDeg},
                 {"field", o.field},
                 {"spectrum", settings.spectrum.reading}};
  if (plan.kind == RotationKind::Projections) j["source"]["projections"] = plan.projections;
  if (plan.kind == RotationKind::Helical) {
    j["source"]["pitch"] = plan.pitch;
    j["source"]["scan_length_cm"] = plan.scanLengthCm;
  }
  const VoxelWorldDescription& w = in.world;
  j["voxel_world"] = {{"name", w.name},
                      {"size", {w.nx, w.ny, w.nz}},
                      {"voxel_mm", {w.voxelMm[0], w.voxelMm[1], w.voxelMm[2]}},
                      {"axes", std::string(w.axes.begin(), w.axes.end())},
                      {"isocentre_mm", {w.isocentreMm[0], w.isocentreMm[1], w.isocentreMm[2]}},
                      {"dose_cells", {r.cells.nx, r.cells.ny, r.cells.nz}}};
  j["threads"] = settings.threads;
  j["mpi_processes"] = processes;
  j["work_units"] = r.units;
  j["histories_requested"] = c.historyCount;
  j["histories_run"] = r.histories;
  j["start"] = isoTime(startedAt);
  j["finish"] = isoTime(unixSeconds());
  j["wall_seconds"] = r.seconds;
  j["cpu_seconds"] = cpu;
  j["air_kerma_kev_per_g_per_history"] = r.airKerma;
  j["air_kerma_note"] = "free in air at the isocentre on the central ray, from the source model (no variance)";
  Json organs = Json::array();
  for (const OrganDose& d : r.organs)
    organs.push_back({{"id", d.label},
                      {"organ", d.name},
                      {"mass_g", d.massG},
                      {"ev_per_history", d.evPerHistory},
                      {"ev_per_history_sd", d.evPerHistorySd}});
  j["organs"] = organs;
  Json inputs = Json::array();
  for (const InputDigest& d : in.digests) inputs.push_back({{"file", d.file}, {"sha256", d.sha256}});
  j["inputs"] = inputs;
  Json out = Json::array();
  for (size_t f = 0; f < files.size(); ++f)
    out.push_back({{"role", roles[f]}, {"file", files[f].name}, {"sha256", sha256OfBytes(files[f].bytes)}});
  j["files"] = out;
  return j;
}

}  // namespace


int runVoxelEngine(EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group) {
  const RunOptions& options = setup.options;
  const bool root = group.rank == 0;
  // Every process must run rank 0's options on the same inputs, or units of
  // different runs would be added under its name.
  if (group.size > 1 &&
      stopsOnDisagreements(io, group, optionDisagreements(group.gather(optionsAnnouncement(options)))))
    return kExitInputFailure;
  if (options.targetUncertainty) {
    if (root)
      io.err << "Morvek: --target-uncertainty is not available with a voxel world yet; give the histories in "
                "joken.dat.\nMorvek: run stopped before it started."
             << std::endl;
    return kExitInputFailure;
  }
  VoxelInputs in;
  bool loaded = true;
  try {
    in = loadVoxelInputs(io.directory, options);
  } catch (const std::exception& error) {
    if (root || group.size == 1)
      io.err << "Morvek: " << error.what() << '\n' << "Morvek: run stopped before it started." << std::endl;
    loaded = false;
  }
  if (!group.allAgree(loaded)) return kExitInputFailure;
  if (group.size > 1 &&
      stopsOnDisagreements(
          io, group, inputDisagreements(group.gather(inputsAnnouncement(absoluteDirectory(io.directory), in.digests)))))
    return kExitInputFailure;
  const std::string resultName = trimmedName(in.conditions.resultName);
  std::unique_ptr<ResultLock> lock;
  if (root) {
    std::string lockProblem;
    lock = ResultLock::acquire(io.directory, resultName, lockProblem);
    if (!lock) io.err << "Morvek: " << lockProblem << '\n' << "Morvek: run stopped before it started." << std::endl;
  }
  if (!group.allAgree(!root || lock != nullptr)) return kExitInputFailure;

  VoxelRunSettings settings;
  settings.threads = workerThreads(options.threads.value_or(0));
  settings.seed = options.seedOrDefault();
  settings.histories = static_cast<int64_t>(std::llround(static_cast<double>(in.conditions.historyCount)));
  settings.plan = rotationPlanOf(options);
  settings.shape = {in.conditions.focusDistance, 0.5 * in.conditions.beamWidthRotation,
                    0.5 * in.conditions.beamWidthAxial,
                    options.field == "rectangle" ? BeamField::Rectangle : BeamField::Arc, &in.conditions,
                    in.filter.filterAttenuation};
  settings.spectrum = in.spectrum;
  settings.doseCellMm = options.doseVoxel;
  settings.splittingStepCm = options.splitting;
  settings.estimator = options.estimator == "track-length" && options.estimatorGiven ? VoxelEstimator::TrackLength
                                                                                       : VoxelEstimator::Analog;

  settings.rank = group.rank;
  settings.processes = group.size;
  settings.addToRoot = group.addToRoot;
  std::ostream& out = io.out;
  bool starts = true;
  if (root) {
    const RunShape shape{settings.seed, settings.threads, group.size, settings.histories,
                         static_cast<int>(voxelUnits(settings.histories)), std::nullopt};
    line(out, " Voxel world: " + in.world.name + " (" + std::to_string(in.world.nx) + " x " +
                  std::to_string(in.world.ny) + " x " + std::to_string(in.world.nz) + " voxels, " +
                  std::to_string(in.world.organs.size()) + " organs)");
    line(out, " Source: " + planText(settings.plan) + "; spectrum: " + settings.spectrum.reading);
    line(out, std::string(" Estimator: ") +
                  (settings.estimator == VoxelEstimator::Analog ? "analog" : "track-length") + "; splitting: " +
                  (settings.splittingStepCm > 0
                       ? "along the axis, importance doubling every " + shortNumber(settings.splittingStepCm) + " cm"
                       : "none"));
    starts = showBanner(out, io.in, shape, options.yes) || !io.inputIsTerminal;
    if (!starts) io.err << "Morvek: " << kConsoleClosedText << std::endl;
  }
  if (!group.allAgree(starts)) return kExitInputFailure;

  const TimeOfDay start = io.clock();
  const int64_t startedAt = unixSeconds();
  if (root) {
    line(out, timeLine(" Start time =", start));
    emptyLine(out);
    out.flush();
  }
  std::optional<ConsoleWatch> console;
  if (root && setup.watchedConsole >= 0) console.emplace(setup.watchedConsole);
  settings.stop = console ? &console->closed() : nullptr;
  ProgressLine progress(out, setup.progressInPlace, setup.progressSeconds);
  const auto began = std::chrono::steady_clock::now();
  if (root) settings.progress = [&](double share) {
    if (!progress.due()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    progress.show(progressReport(static_cast<int64_t>(share * settings.histories), settings.histories, seconds), false);
  };
  const double cpuStart = cpuSeconds();
  std::optional<VoxelRunResult> result;
  try {
    // The world's grid and tables are made once the run has started: they
    // take seconds and memory that a declined run should not spend.
    const VoxelGrid grid = voxelGridOf(in.world);
    // The grid holds what the run needs of the volumes; the record and the
    // volume's placement need only the description's other members.
    std::vector<uint8_t>().swap(in.world.ids);
    std::vector<float>().swap(in.world.density);
    std::vector<uint16_t>().swap(in.world.labels);
    const VoxelPhysics physics = voxelPhysicsOf(grid, settings.threads, kVoxelBlockShift,
                                                settings.estimator == VoxelEstimator::TrackLength);
    result.emplace(runVoxelWorld(grid, physics, settings));
  } catch (const std::exception& error) {
    progress.close();
    if (group.size > 1) {
      // The others wait for this process's sums: they end with it.
      io.err << "Morvek: process " << group.rank << ": " << error.what() << "; run stopped on every process."
             << std::endl;
      group.abortAll(kExitInputFailure);
    }
    io.err << "Morvek: " << error.what() << "; run stopped." << std::endl;
    return kExitInputFailure;
  }
  const double cpu = group.sum(cpuSeconds() - cpuStart);
  if (!root) return kExitNormal;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  progress.show(progressReport(settings.histories, settings.histories, seconds), true);
  emptyLine(out);
  line(out, timeLine(" Start time =", start));
  emptyLine(out);
  line(out, timeLine(" Finish time =", io.clock()));
  out.flush();

  const std::vector<std::string> names = voxelResultNames(resultName);
  std::vector<SetFile> files;
  try {
    files.push_back({names[0], nrrdBytes(doseVolume(in.world, *result, false))});
    files.push_back({names[1], nrrdBytes(doseVolume(in.world, *result, true))});
    files.push_back({names[2], organTableCsv(organRows(*result))});
  } catch (const std::exception& error) {
    io.err << "Morvek: the results could not be put into their files (" << error.what() << "); the result files of "
           << resultName << " are not written." << std::endl;
    return kExitResultLost;
  }
  const Json record = recordOf(setup, in, settings, *result, cpu, startedAt, files,
                               {"dose", "dose_uncertainty", "organs"}, group.size);
  files.push_back({names[3], record.dump(2) + "\n"});
  // A map run's files of the same name would no longer belong to the record.
  const ResultSetNames mapSet = resultSetNames(resultName);
  for (;;) {
    const SetWriteOutcome written =
        writeResultSet(io.directory, files, {mapSet.result, mapSet.uncertainty, mapSet.totalUncertainty});
    if (written.error.empty()) break;
    io.err << "Morvek: the result files of " << resultName << " could not be written: " << written.error << std::endl;
    if (!askToRetryWriting(out, io.in, options.yes)) {
      io.err << "Morvek: " << lostResultsText(resultName, written.replaced) << std::endl;
      return kExitResultLost;
    }
  }
  emptyLine(out);
  line(out, "  -- Simulation results are saved --");
  line(out, "       to " + names[0] + ", " + names[1] + ", " + names[2] + ", " + names[3]);
  emptyLine(out);
  if (!options.yes) {
    line(out, "  --- Push Enter key for finish  ---");
    emptyLine(out);
    out.flush();
    waitForEnter(io.in);
  }
  line(out, "Stop - Program terminated.");
  return kExitNormal;
}
