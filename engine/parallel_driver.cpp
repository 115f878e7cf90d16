#include "parallel_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <thread>

#include "batch_tally.h"
#include "console.h"
#include "file_digest.h"
#include "input_error.h"
#include "input_file.h"
#include "parallel_run.h"
#include "phantom.h"
#include "phantom_description.h"
#include "result_file.h"
#include "result_set.h"
#include "run_plan.h"
#include "run_record.h"
#include "source.h"
#include "text_io.h"

namespace {

using console::emptyLine;
using console::line;
using console::waitForEnter;

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The working directory as the other processes should see it named.
std::string absoluteDirectory(const std::string& directory) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, ignored);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ignored);
  return (canonical.empty() ? absolute : canonical).string();
}

std::string failureText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "not enough memory";
  return error.what();
}

int runOnEveryProcess(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);

}  // namespace

int workerThreads(int requested) {
  if (requested > 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

std::string progressReport(int64_t done, int64_t total, double seconds) {
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char text[96];
  if (rate > 0) {
    const long left = std::lround(static_cast<double>(total - done) / rate);
    std::snprintf(text, sizeof text, "  %5.1f %%   %9.2E histories/s   %ld:%02ld:%02ld left", 100.0 * fraction, rate,
                  left / 3600, left / 60 % 60, left % 60);
  } else {
    std::snprintf(text, sizeof text, "  %5.1f %%", 100.0 * fraction);
  }
  return text;
}

int runParallelEngine(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group) {
  try {
    return runOnEveryProcess(run, io, setup, group);
  } catch (const std::exception& error) {
    // The other processes may be waiting for this one in a collective step
    // or running their batches for hours: they are ended with it.
    if (group.size > 1) {
      io.err << "Morvek: process " << group.rank << ": " << failureText(error) << "; run stopped on every process."
             << std::endl;
      group.abortAll(kExitInputFailure);
    }
    throw;
  }
}

namespace {

int runOnEveryProcess(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group) {
  const bool root = group.rank == 0;
  std::ostream& out = io.out;
  bool loaded = true;
  try {
    if (setup.options.phantom.empty())
      loadRun(run, io.directory);
    else
      loadDescribedRun(run, io.directory, setup.options.phantom);
  } catch (const InputError& error) {
    io.err << "Morvek: " << error.what() << '\n' << "Morvek: run stopped before it started." << std::endl;
    loaded = false;
  }
  if (!group.allAgree(loaded)) return kExitInputFailure;
  if (group.size > 1) {
    // Every process must simulate the same run: the result would otherwise
    // mix batches of different conditions or data without a trace.
    const std::vector<std::string> disagreements =
        inputDisagreements(group.gather(inputsAnnouncement(absoluteDirectory(io.directory), run.inputs)));
    if (!disagreements.empty()) {
      const std::string prefix = "process " + std::to_string(group.rank) + " ";
      for (const std::string& text : disagreements)
        if (root || text.starts_with(prefix)) io.err << "Morvek: " << text << '\n';
      io.err << "Morvek: run stopped before it started." << std::endl;
      return kExitInputFailure;
    }
  }
  const RunConditions& conditions = run.conditions;
  const std::string resultName = trimmedName(conditions.resultName);
  // Rank 0 writes the set, so it alone claims the name; the others wait for
  // its answer.
  std::unique_ptr<ResultLock> lock;
  if (root) {
    std::string lockProblem;
    lock = ResultLock::acquire(io.directory, resultName, lockProblem);
    if (!lock) io.err << "Morvek: " << lockProblem << '\n' << "Morvek: run stopped before it started." << std::endl;
  }
  if (!group.allAgree(!root || lock != nullptr)) return kExitInputFailure;
  if (root && !profileCoversBeam(conditions))
    io.err << "Morvek: warning: the filtration profile does not reach half the beam width ("
           << conditions.halfWidthRotation << " cm); rays beyond its last row get that row's path length." << std::endl;
  const std::string idle = nothingToSimulate(conditions);
  if (root && !idle.empty()) io.err << "Morvek: warning: " << idle << "; every dose value will be 0." << std::endl;

  const RunOptions& options = setup.options;
  const int threads = workerThreads(options.threads.value_or(0));
  const int64_t total = historiesOfRun(conditions);
  if (root) {
    emptyLine(out);
    line(out, " <<< Monte Carlo Simulation >>>");
    emptyLine(out);
    line(out, " Parallel mode: seed " + std::to_string(options.seedOrDefault()) + ", " + std::to_string(threads) +
                  (threads == 1 ? " thread" : " threads") + " x " + std::to_string(group.size) +
                  (group.size == 1 ? " process" : " processes") + ", " + std::to_string(total) + " histories in " +
                  std::to_string(kBatches) + " batches");
    if (!options.yes) {
      line(out, "  ---  Push Enter key to start  ---");
      out.flush();
      waitForEnter(io.in);
    }
  }
  group.barrier();

  const TimeOfDay start = io.clock();
  const int64_t startedAt = unixSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  if (root) {
    line(out, timeLine(" Start time =", start));
    emptyLine(out);
    out.flush();
  }

  // Progress of this process's share, scaled to the whole run.
  int64_t share = 0;
  for (int b = group.rank; b < kBatches; b += group.size) share += historiesOfBatchRun(conditions, b);
  std::atomic<int64_t> done{0};
  auto lastReport = wallStart;
  // On a terminal the line is rewritten twice a second; otherwise a line every
  // progressSeconds. The finished state is reported once, at the end.
  const double interval = setup.progressInPlace ? 0.5 : setup.progressSeconds;
  auto report = [&](bool final) {
    const auto now = std::chrono::steady_clock::now();
    const int64_t mine = done.load();
    if (!final && (now - lastReport < std::chrono::duration<double>(interval) || mine >= share)) return;
    lastReport = now;
    const double seconds = std::chrono::duration<double>(now - wallStart).count();
    const int64_t estimate = share > 0 ? static_cast<int64_t>(static_cast<double>(mine) / share * total) : total;
    const std::string text = progressReport(final ? total : estimate, total, seconds);
    if (setup.progressInPlace)
      out << '\r' << text << "   " << (final ? "\n" : "") << std::flush;
    else
      out << text << '\n' << std::flush;
  };
  const Estimator estimator = estimatorNamed(options.estimator).value_or(Estimator::TrackLength);
  // The mean electron energy of incoherent scattering, once per run, for the
  // track-length estimator's expected deposit per unit length.
  ElectronEnergyTable electron;
  if (estimator == Estimator::TrackLength) electron = electronEnergyTable(run.tables);
  const RegionCells regions = regionCells(run.phantom);
  const RunInputs inputs{run.conditions, run.tables, run.phantom, estimator, &electron, &regions};
  const BatchShare batchShare{options.seedOrDefault(), threads, group.rank, group.size};
  std::optional<DoseMoments> tallied;
  try {
    tallied = runBatches(inputs, batchShare, done,
                         root ? std::function<void()>([&] { report(false); }) : std::function<void()>{}, interval);
  } catch (const std::exception& error) {
    if (group.size > 1) throw;  // ends every process
    io.err << "Morvek: " << failureText(error) << "; run stopped." << std::endl;
    return kExitInputFailure;
  }
  DoseMoments& moments = *tallied;
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpuUsed = group.sum(cpuSeconds() - cpuStart);
  const int64_t historiesRun = group.sumCount(done.load());
  group.reduceToRoot(moments);
  if (!root) return kExitNormal;
  report(true);

  emptyLine(out);
  line(out, timeLine(" Start time =", start));
  emptyLine(out);
  line(out, timeLine(" Finish time =", io.clock()));
  out.flush();

  auto dose = std::make_unique<DoseGrid>();
  auto uncertainty = std::make_unique<DoseGrid>();
  std::vector<float> totalUncertainty(kTotalUncertaintyValues);
  if (!estimateDose(moments, *dose, *uncertainty, totalUncertainty.data()))
    line(out,
         idle.empty()
             ? " The in-air reference is 0: no ray passed the rotation centre, so every dose value is written as 0."
             : " Nothing was simulated: " + idle + ", so every dose value is written as 0.");

  const bool totalFinite =
      std::all_of(totalUncertainty.begin(), totalUncertainty.end(), [](float value) { return std::isfinite(value); });
  if (!doseIsFinite(*dose) || !doseIsFinite(*uncertainty) || !totalFinite) {
    // Never written: result files hold numbers, and these are not.
    io.err << "Morvek: the normalised dose or its uncertainty left the range of a 4-byte number (the in-air "
              "reference is too small for the tallies); the result files of "
           << resultName << " are not written." << std::endl;
    return kExitResultLost;
  }
  const ResultSetNames names = resultSetNames(resultName);
  RunRecord record;
  record.options = options;
  record.arguments = setup.arguments;
  record.conditions = conditions;
  record.threads = threads;
  record.processes = group.size;
  record.batches = kBatches;
  record.historiesRequested = conditions.historyCount;
  record.historiesRun = historiesRun;
  record.start = isoTime(startedAt);
  record.finish = isoTime(unixSeconds());
  record.wallSeconds = wallSeconds;
  record.cpuSeconds = cpuUsed;
  record.inputs = run.inputs;
  record.regions = estimateRegions(moments, regions, *dose);

  // Companions first, the result next and the record, which vouches for
  // them all by their digests, last.
  std::vector<SetFile> files(4);
  files[0].name = names.uncertainty;
  formatResultFile(files[0].bytes, conditions, *uncertainty);
  files[1].name = names.totalUncertainty;
  formatTotalUncertaintyFile(files[1].bytes, conditions, totalUncertainty.data());
  files[2].name = names.result;
  formatResultFile(files[2].bytes, conditions, *dose);
  record.files = {{"result", names.result, sha256OfBytes(files[2].bytes)},
                  {"sd", names.uncertainty, sha256OfBytes(files[0].bytes)},
                  {"sd_total", names.totalUncertainty, sha256OfBytes(files[1].bytes)}};
  files[3] = {names.record, formatRunRecord(record)};
  for (;;) {
    const SetWriteOutcome outcome = writeResultSet(io.directory, files, {});
    if (outcome.error.empty()) break;
    io.err << "Morvek: the result files of " << resultName << " could not be written: " << outcome.error << std::endl;
    line(out, "  --- Free space or fix permissions, then push Enter key to try again ---");
    out.flush();
    if (options.yes || !waitForEnter(io.in)) {
      io.err << "Morvek: " << lostResultsText(resultName, outcome.replaced) << std::endl;
      return kExitResultLost;
    }
  }

  emptyLine(out);
  line(out, "  -- Simulation results are saved --");
  line(out,
       "       to " + names.result + ", " + names.uncertainty + ", " + names.totalUncertainty + ", " + names.record);
  emptyLine(out);
  if (!options.yes) {
    line(out, "  --- Push Enter key for finish  ---");
    emptyLine(out);
    out.flush();
    waitForEnter(io.in);
  }
  line(out, "Stop - Program terminated.");
  out.flush();
  return kExitNormal;
}

}  // namespace
