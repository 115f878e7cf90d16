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
#include "beam_options.h"
#include "console.h"
#include "console_watch.h"
#include "described_run.h"
#include "file_digest.h"
#include "fluence_table.h"
#include "input_error.h"
#include "input_file.h"
#include "parallel_dialogue.h"
#include "parallel_estimate.h"
#include "parallel_record.h"
#include "parallel_run.h"
#include "phantom.h"
#include "phantom_description.h"
#include "primary_quadrature.h"
#include "result_file.h"
#include "result_set.h"
#include "run_plan.h"
#include "run_progress.h"
#include "run_record.h"
#include "source.h"
#include "target_run.h"
#include "text_io.h"
#include "work_units.h"

namespace {

using console::emptyLine;
using console::line;
using console::waitForEnter;

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string failureText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "not enough memory";
  return error.what();
}

int runOnEveryProcess(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);

}  // namespace

std::string absoluteDirectory(const std::string& directory) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, ignored);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ignored);
  return (canonical.empty() ? absolute : canonical).string();
}

bool stopsOnDisagreements(EngineIo& io, const ProcessGroup& group, const std::vector<std::string>& disagreements) {
  if (disagreements.empty()) return false;
  const std::string prefix = "process " + std::to_string(group.rank) + " ";
  for (const std::string& text : disagreements)
    if (group.rank == 0 || text.starts_with(prefix)) io.err << "Morvek: " << text << '\n';
  io.err << "Morvek: run stopped before it started." << std::endl;
  return true;
}

int workerThreads(int requested) {
  if (requested > 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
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

// The histories every process runs and how the run went, as rank 0 reports
// them while the batches run.
struct ProgressState {
  int64_t before = 0;      // histories of every process before the current round
  int64_t mineBefore = 0;  // this process's part of them
  int64_t roundAll = 0;    // histories of every process in the current round
  int64_t roundMine = 0;   // this process's part of them
  TargetProgress target;   // under a target uncertainty

  // The histories of every process so far, when this process has run `mine`
  // of its own: the finished rounds, and the current one scaled from this
  // process's part.
  int64_t everyProcess(int64_t mine) const {
    if (roundMine <= 0) return before;
    return before + static_cast<int64_t>(static_cast<double>(mine - mineBefore) / roundMine * roundAll);
  }
  void startRound(const RunConditions& conditions, const BatchSpan& span, const ProcessGroup& group) {
    roundAll = historiesOfUnits(conditions, span, {0, span.units()});
    roundMine = historiesOfUnits(conditions, span, unitsOfProcess(group.rank, group.size, span.units()));
  }
  void endRound() {
    before += roundAll;
    mineBefore += roundMine;
  }
};

// Writes the set; after a failure asks to try again unless `yes`. False when
// the run gives up (the reason and what was replaced are on standard error).
bool writeWithRetries(EngineIo& io, const std::vector<SetFile>& files, const std::string& resultName, bool yes) {
  for (;;) {
    const SetWriteOutcome written = writeResultSet(io.directory, files, {});
    if (written.error.empty()) return true;
    io.err << "Morvek: the result files of " << resultName << " could not be written: " << written.error << std::endl;
    if (!askToRetryWriting(io.out, io.in, yes)) {
      io.err << "Morvek: " << lostResultsText(resultName, written.replaced) << std::endl;
      return false;
    }
  }
}

// What the histories tallied, with the parts computed for them, and the
// run's figures.
struct TalliedRun {
  DoseMoments moments;                   // on rank 0 those of every process
  ComputedParts computed;                // rank 0
  std::optional<TargetOutcome> outcome;  // how a run with a target ended
  double wallSeconds = 0, cpuSeconds = 0;  // of every process
  int64_t histories = 0;                   // run by every process
};

// Runs this process's work units, in one span or in rounds towards `target`.
TalliedRun tallyRun(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group,
                    std::optional<double> target, std::atomic<int64_t>& done, ProgressState& state,
                    ProgressLine& progress, const std::function<void()>& onWait) {
  const RunConditions& conditions = inputs.conditions;
  if (!target) {
    state.startRound(conditions, BatchSpan{}, group);
    TalliedRun tallied{runBatches(inputs, share, done, onWait, progress.interval(), group), {}, {}};
    group.reduceToRoot(tallied.moments);
    if (group.rank == 0)
      tallied.computed =
          computeExpectedParts(inputs, [](int64_t n) { return n; }, share.threads, share.startThread);
    return tallied;
  }
  // Each round's size is known on every process before it starts; the
  // measure and the next size on rank 0 once it ends.
  auto roundStarts = [&](const BatchSpan& span) { state.startRound(conditions, span, group); };
  auto roundEnds = [&](const RoundOutcome& round) {
    state.endRound();
    if (group.rank != 0) return;
    progress.note(roundLine(round.round + 1, round.histories, round.sigma, *target));
    state.target.sigma = round.sigma;
    state.target.expected = round.expected;
  };
  TargetRun ran =
      runToTarget(inputs, share, group, *target, done, {roundStarts, roundEnds, onWait}, progress.interval());
  TalliedRun tallied{std::move(ran.moments), std::move(ran.computed), {}};
  tallied.outcome = TargetOutcome{*target, ran.sigma, ran.byTarget};
  return tallied;
}

// Reads the run's inputs and applies the beam options; false, with the
// reason on standard error, when an input is missing or wrong.
bool loadInputs(RunState& run, EngineIo& io, const RunOptions& options) {
  try {
    if (options.phantom.empty())
      loadRun(run, io.directory);
    else
      loadDescribedRun(run, io.directory, options.phantom);
    applyBeamOptions(run, io.directory, options.spectrum, options.energy);
    run.conditions.field = options.field == "rectangle" ? BeamField::Rectangle : BeamField::Arc;
  } catch (const InputError& error) {
    io.err << "Morvek: " << error.what() << '\n' << "Morvek: run stopped before it started." << std::endl;
    return false;
  }
  return true;
}

// Whether the primary dose is computed rather than sampled; nullopt when
// --primary quadrature cannot be used on these inputs (said on rank 0). Every
// process reads the same inputs, so every one decides alike.
std::optional<bool> choosePrimary(EngineIo& io, const RunOptions& options, const RunState& run, bool root) {
  const std::string traceProblem =
      options.primary == "histories" ? std::string() : primaryQuadratureProblem(run.conditions, run.phantom);
  if (options.primary == "auto" && !traceProblem.empty() && root)
    io.err << "Morvek: note: the primary dose is sampled, not computed: " << traceProblem << '.' << std::endl;
  if (options.primary == "quadrature" && !traceProblem.empty()) {
    if (root)
      io.err << "Morvek: --primary quadrature cannot be used here: " << traceProblem << '\n'
             << "Morvek: run stopped before it started." << std::endl;
    return std::nullopt;
  }
  return options.primary == "quadrature" || (options.primary == "auto" && traceProblem.empty());
}

// What the steps before the run settled, alike on every process.
struct PreparedRun {
  bool computedPrimary = false;
  std::string resultName;
  std::unique_ptr<ResultLock> lock;           // rank 0's claim on the result name
  std::optional<PhantomAsymmetry> asymmetry;  // a described phantom's
};

// Loads the inputs on every process, checks that every process runs the same
// options and inputs, settles how the primary dose is found and claims the
// result name; nullopt when the run stops before it started (the reason on
// standard error).
std::optional<PreparedRun> prepareRun(RunState& run, EngineIo& io, const ParallelSetup& setup,
                                      const ProcessGroup& group) {
  const bool root = group.rank == 0;
  // The record names rank 0's options: every process must run with them, or
  // batches of different runs would be merged under its name.
  if (group.size > 1 &&
      stopsOnDisagreements(io, group, optionDisagreements(group.gather(optionsAnnouncement(setup.options)))))
    return std::nullopt;
  const bool loaded = loadInputs(run, io, setup.options);
  if (!group.allAgree(loaded)) return std::nullopt;
  // Every process must simulate the same run: the result would otherwise mix
  // batches of different conditions or data without a trace.
  if (group.size > 1 &&
      stopsOnDisagreements(
          io, group, inputDisagreements(group.gather(inputsAnnouncement(absoluteDirectory(io.directory), run.inputs)))))
    return std::nullopt;
  const std::optional<bool> computedPrimary = choosePrimary(io, setup.options, run, root);
  if (!computedPrimary) return std::nullopt;
  PreparedRun prepared;
  prepared.computedPrimary = *computedPrimary;
  prepared.resultName = trimmedName(run.conditions.resultName);
  // Rank 0 writes the set, so it alone claims the name; the others wait for
  // its answer.
  if (root) {
    std::string lockProblem;
    prepared.lock = ResultLock::acquire(io.directory, prepared.resultName, lockProblem);
    if (!prepared.lock)
      io.err << "Morvek: " << lockProblem << '\n' << "Morvek: run stopped before it started." << std::endl;
  }
  if (!group.allAgree(!root || prepared.lock != nullptr)) return std::nullopt;
  // The dose is folded into one quadrant and about the middle plane: a
  // described phantom that is not its own mirror image is run all the same,
  // and said so here and in the record.
  if (!setup.options.phantom.empty()) prepared.asymmetry = phantomAsymmetry(run.phantom);
  return prepared;
}

// The warnings and notes on what the run will do, on standard error; returns
// why nothing is simulated (empty when something is).
std::string noteConcerns(EngineIo& io, const RunConditions& conditions, const PreparedRun& prepared, bool root) {
  if (root && prepared.asymmetry && !prepared.asymmetry->symmetric())
    io.err << "Morvek: note: " << asymmetryText(*prepared.asymmetry) << '.' << std::endl;
  if (root && !profileCoversBeam(conditions))
    io.err << "Morvek: warning: the filtration profile does not reach half the beam width ("
           << conditions.halfWidthRotation << " cm); rays beyond its last row get that row's path length." << std::endl;
  const std::string idle = nothingToSimulate(conditions);
  if (root && !idle.empty()) io.err << "Morvek: warning: " << idle << "; every dose value will be 0." << std::endl;
  return idle;
}

// Rank 0's progress line while the batches run: its own share's progress,
// scaled to the whole run.
class ProgressReporter {
 public:
  ProgressReporter(std::ostream& out, const ParallelSetup& setup, std::optional<double> target)
      : line_(out, setup.progressInPlace, setup.progressSeconds), target_(target) {
    if (target) state.target.target = *target;
  }

  // A report when one is due; the final one always.
  void report(bool final) {
    const int64_t mine = done.load();
    if (!final && !line_.due()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (target_) {
      TargetProgress shown = state.target;
      shown.final = final;
      line_.show(targetProgressReport(final ? state.before : state.everyProcess(mine), seconds, shown), final);
    } else if (final || mine < state.roundMine) {
      line_.show(progressReport(final ? state.roundAll : state.everyProcess(mine), state.roundAll, seconds), final);
    }
  }

  ProgressLine& line() { return line_; }
  double secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  std::atomic<int64_t> done{0};  // this process's histories finished
  ProgressState state;

 private:
  ProgressLine line_;
  std::optional<double> target_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Writes the result set on rank 0 after the run: the closing dialogue, the
// estimate's files and the record; returns the exit status.
int writeResults(const RunState& run, EngineIo& io, const ParallelSetup& setup, const PreparedRun& prepared,
                 TalliedRun& tallied, const RegionCells& regions, int threads, int processes,
                 const TimeOfDay& start, int64_t startedAt, const std::string& idle) {
  std::ostream& out = io.out;
  const RunOptions& options = setup.options;
  const RunConditions& conditions = run.conditions;
  emptyLine(out);
  line(out, timeLine(" Start time =", start));
  emptyLine(out);
  line(out, timeLine(" Finish time =", io.clock()));
  out.flush();

  const ComputedParts& computed = tallied.computed;
  const ParallelEstimate estimate = estimateFromMoments(tallied.moments, computed, &regions, {threads, setup.startThread});
  const int64_t batches = tallied.moments.batches;
  { const DoseMoments written = std::move(tallied.moments); }  // only the estimate is written from here
  if (!estimate.referenceIsPositive)
    line(out,
         idle.empty()
             ? " The in-air reference is 0: no ray passed the rotation centre, so every dose value is written as 0."
             : " Nothing was simulated: " + idle + ", so every dose value is written as 0.");
  if (!estimate.finite()) {
    // Never written: result files hold numbers, and these are not.
    io.err << "Morvek: the normalised dose or its uncertainty left the range of a 4-byte number (the in-air "
              "reference is too small for the tallies); the result files of "
           << prepared.resultName << " are not written." << std::endl;
    return kExitResultLost;
  }
  RunRecord record{
      .options = options,
      .arguments = setup.arguments,
      .conditions = conditions,
      .threads = threads,
      .processes = processes,
      .batches = batches,
      .historiesRequested = conditions.historyCount,
      .historiesRun = tallied.histories,
      .start = isoTime(startedAt),
      .finish = isoTime(unixSeconds()),
      .wallSeconds = tallied.wallSeconds,
      .cpuSeconds = tallied.cpuSeconds,
      .inputs = run.inputs,
      .files = {},  // named with their digests by parallelResultSet
      .regions = estimate.regions,
      .target = tallied.outcome,
      .referenceRelativeError = computed.referenceError,
      .primaryRelativeError = computed.primary ? centrePrimaryRelativeError(*computed.primary, regions) : 0.0,
      .primaryRelativeErrorBound = computed.primary ? primaryRelativeErrorBound(*computed.primary) : 0.0,
      .primaryFanNodes = computed.primary ? computed.primary->fanNodes : 0,
      .primaryComputed = prepared.computedPrimary,
      .airKermaPerHistory = tallied.histories > 0 ? estimate.reference / double(tallied.histories) : 0.0,
      .phantomAsymmetry = prepared.asymmetry};
  const ResultSetNames names = resultSetNames(prepared.resultName);
  const std::vector<SetFile> files = parallelResultSet(names, conditions, estimate, std::move(record));
  if (!writeWithRetries(io, files, prepared.resultName, options.yes)) return kExitResultLost;
  showSaved(out, io.in, names, options.yes);
  return kExitNormal;
}

// Rank 0 shows the banner and holds the wait to start; false on every process
// when the console was closed at that wait (said on rank 0), so that none
// runs.
bool startsAfterBanner(EngineIo& io, const RunOptions& options, const ProcessGroup& group, const RunShape& shape) {
  const bool root = group.rank == 0;
  const bool starts = !root || showBanner(io.out, io.in, shape, options.yes) || !io.inputIsTerminal;
  if (root && !starts) io.err << "Morvek: " << kConsoleClosedText << std::endl;
  return group.allAgree(starts);
}

int runOnEveryProcess(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group) {
  const bool root = group.rank == 0;
  std::ostream& out = io.out;
  const std::optional<PreparedRun> prepared = prepareRun(run, io, setup, group);
  if (!prepared) return kExitInputFailure;
  const RunConditions& conditions = run.conditions;
  const std::string idle = noteConcerns(io, conditions, *prepared, root);

  const RunOptions& options = setup.options;
  const int threads = workerThreads(options.threads.value_or(0));
  const std::optional<double> target = options.targetUncertainty;
  if (!startsAfterBanner(io, options, group, {options.seedOrDefault(), threads, group.size,
                                               historiesOfRun(conditions), kBatches, target}))
    return kExitInputFailure;

  const TimeOfDay start = io.clock();
  const int64_t startedAt = unixSeconds();
  ProgressReporter progress(out, setup, target);
  const double cpuStart = cpuSeconds();
  if (root) {
    line(out, timeLine(" Start time =", start));
    emptyLine(out);
    out.flush();
  }
  const std::function<void()> onWait =
      root ? std::function<void()>([&] { progress.report(false); }) : std::function<void()>{};

  const Estimator estimator = estimatorNamed(options.estimator).value_or(Estimator::TrackLength);
  // The mean electron energy of incoherent scattering, once per run, for the
  // track-length estimator's expected deposit per unit length.
  ElectronEnergyTable electron;
  // It also gives the computed primary dose its deposit per unit length.
  if (estimator == Estimator::TrackLength || prepared->computedPrimary) electron = electronEnergyTable(run.tables, threads);
  const RegionCells regions = regionCells(run.phantom);
  const RunInputs inputs{run.conditions,
                         run.tables,
                         run.phantom,
                         estimator,
                         &electron,
                         &regions,
                         options.reference == "quadrature",
                         prepared->computedPrimary};
  // Rank 0's console, when the run reads nothing from it.
  std::optional<ConsoleWatch> console;
  if (root && setup.watchedConsole >= 0) console.emplace(setup.watchedConsole);
  const BatchShare batchShare{options.seedOrDefault(), threads, setup.startThread,
                              console ? &console->closed() : nullptr};
  // Built by the run itself: a default one would hold a second set of moments.
  std::optional<TalliedRun> tallied;
  try {
    tallied.emplace(tallyRun(inputs, batchShare, group, target, progress.done, progress.state, progress.line(), onWait));
  } catch (const std::exception& error) {
    if (group.size > 1) throw;  // ends every process
    progress.line().close();
    io.err << "Morvek: " << failureText(error) << "; run stopped." << std::endl;
    return kExitInputFailure;
  }
  tallied->wallSeconds = progress.secondsSinceStart();
  tallied->cpuSeconds = group.sum(cpuSeconds() - cpuStart);
  tallied->histories = group.sumCount(progress.done.load());
  if (!root) return kExitNormal;
  progress.report(true);
  if (tallied->outcome)
    progress.line().note(targetEndLine(tallied->outcome->byTarget, tallied->outcome->reached, tallied->outcome->percent,
                                       tallied->histories));
  return writeResults(run, io, setup, *prepared, *tallied, regions, threads, group.size, start, startedAt, idle);
}

}  // namespace
