#include "driver.h"

#include <chrono>
#include <ctime>
#include <istream>
#include <memory>
#include <ostream>

#include "console.h"
#include "input_error.h"
#include "file_digest.h"
#include "input_file.h"
#include "interaction_tables.h"
#include "joken_format.h"
#include "phantom.h"
#include "result_file.h"
#include "result_set.h"
#include "run_record.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "text_io.h"
#include "weight_range.h"

using console::emptyLine;
using console::line;
using console::waitForEnter;

TimeOfDay localTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {

std::vector<InputDigest> digestFiles(const std::string& directory, const std::vector<std::string>& files) {
  std::vector<InputDigest> digests;
  for (const std::string& file : files) digests.push_back({file, sha256OfFile(pathInDirectory(directory, file))});
  return digests;
}

}  // namespace

void loadRun(RunState& run, const std::string& directory) {
  seedGenerator(run.random);
  // The record names the inputs as they were read: each is digested before
  // and after reading, and a file that changed in between is refused.
  std::vector<std::string> files = {kCrossSectionFile, kAirTransferFile, kFilterFile, kJokenFileName};
  std::vector<InputDigest> before = digestFiles(directory, files);
  loadInteractionData(run.tables, directory);
  readRunConditions(run.conditions, pathInDirectory(directory, kJokenFileName));
  const std::string range = weightRangeProblem(run.conditions, run.tables);
  if (!range.empty()) throw InputError(pathInDirectory(directory, kJokenFileName), 0, range);
  // Refused now rather than after the run: the result could not be saved.
  const std::string target = resultSetProblem(directory, trimmedName(run.conditions.resultName));
  if (!target.empty()) throw InputError(pathInDirectory(directory, kJokenFileName), 4, "the result file " + target);
  if (*phantomMapFile(run.conditions.phantomCode) != '\0') {
    files.push_back(phantomMapFile(run.conditions.phantomCode));
    before.push_back(digestFiles(directory, {files.back()}).front());
  }
  loadPhantom(run.phantom, run.conditions.phantomCode, run.conditions.lungDensity, directory);
  run.inputs = digestFiles(directory, files);
  for (size_t i = 0; i < files.size(); ++i)
    if (run.inputs[i] != before[i])
      throw InputError(pathInDirectory(directory, files[i]), 0,
                       "the file changed while it was being read; start the run again");
}

int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string lostResultsText(const std::string& resultName, const std::vector<std::string>& replaced) {
  if (replaced.empty())
    return "the results of this run are lost; the files of an earlier run named " + resultName + ", if any, are unchanged.";
  std::string names;
  for (const std::string& name : replaced) names += (names.empty() ? "" : ", ") + name;
  return "the results of this run are lost; " + names +
         " had already been replaced or removed, so the earlier result is shown without its companions.";
}

std::string nothingToSimulate(const RunConditions& conditions) {
  bool weighted = false;
  for (int bin = kFirstBin; bin <= conditions.binLimit; ++bin) {
    if (historiesOfBin(conditions, bin) > 0) return "";
    weighted = weighted || (bin <= kSpectrumBins && conditions.spectrumWeight[bin] > 0.0f);
  }
  if (!weighted) return "the spectrum has no weight at 5 keV or above, where bins are simulated";
  return "the history count is too small to give any energy bin one history per focus position";
}

std::string timeLine(const char* label, TimeOfDay time) {
  std::string text = label;
  appendInteger(text, time.hour, 2);
  text += ':';
  appendInteger(text, time.minute, 2);
  text += ':';
  appendInteger(text, time.second, 2);
  return text;
}

std::string progressLine(int part, int bin, int binLimit) {
  std::string text = "(";
  appendInteger(text, part, 1);
  text += "/9)   ";
  appendInteger(text, bin, 3);
  text += '/';
  appendInteger(text, binLimit, 3);
  return text;
}

namespace {

// Loads the run and claims its result name; null, with the reason on
// standard error, when the run stops before it started.
std::unique_ptr<ResultLock> loadAndClaim(RunState& run, EngineIo& io) {
  try {
    loadRun(run, io.directory);
  } catch (const InputError& error) {
    io.err << "Morvek: " << error.what() << '\n' << "Morvek: run stopped before it started." << std::endl;
    return nullptr;
  }
  std::string lockProblem;
  std::unique_ptr<ResultLock> lock =
      ResultLock::acquire(io.directory, trimmedName(run.conditions.resultName), lockProblem);
  if (!lock) io.err << "Morvek: " << lockProblem << '\n' << "Morvek: run stopped before it started." << std::endl;
  return lock;
}

// The warnings on what the run will do; returns why nothing is simulated
// (empty when something is).
std::string warnBeforeRun(EngineIo& io, const RunConditions& conditions) {
  if (!profileCoversBeam(conditions))
    io.err << "Morvek: warning: the filtration profile does not reach half the beam width ("
           << conditions.halfWidthRotation << " cm); rays beyond its last row get that row's path length." << std::endl;
  const std::string idle = nothingToSimulate(conditions);
  if (!idle.empty()) io.err << "Morvek: warning: " << idle << "; every dose value will be 0." << std::endl;
  return idle;
}

// When the histories ran.
struct ExactTiming {
  TimeOfDay start;
  int64_t startedAt = 0, finishedAt = 0;  // Unix seconds
  double wallSeconds = 0;
  std::clock_t cpuStart = 0;
};

// The banner and the wait for Enter; false when the console was closed
// there (said on standard error).
bool waitToStart(EngineIo& io) {
  std::ostream& out = io.out;
  emptyLine(out);
  line(out, " <<< Monte Carlo Simulation >>>");
  emptyLine(out);
  line(out, "  ---  Push Enter key to start  ---");
  out.flush();
  if (waitForEnter(io.in) || !io.inputIsTerminal) return true;
  io.err << "Morvek: " << kConsoleClosedText << std::endl;
  return false;
}

// The dialogue of the run itself: the start time, every unit's progress line
// as it starts, and the start and finish times.
ExactTiming simulateUnits(RunState& run, EngineIo& io) {
  std::ostream& out = io.out;
  const RunConditions& conditions = run.conditions;
  ExactTiming timing;
  timing.start = io.clock();
  timing.startedAt = unixSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  timing.cpuStart = std::clock();
  line(out, timeLine(" Start time =", timing.start));
  emptyLine(out);
  out.flush();

  forEachUnit(conditions, [&](int part, int bin, int64_t histories) {
    out << progressLine(part, bin, conditions.binLimit) << '\n' << std::flush;
    if (histories <= 0) return;
    if (io.simulate)
      io.simulate(run, part, bin, histories);
    else
      simulateHistories(run, part, bin, histories);
  });

  emptyLine(out);
  line(out, timeLine(" Start time =", timing.start));
  emptyLine(out);
  line(out, timeLine(" Finish time =", io.clock()));
  out.flush();
  timing.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  timing.finishedAt = unixSeconds();
  return timing;
}

// The record of an exact run whose result file holds `resultBytes`.
RunRecord exactRecord(const RunState& run, const EngineIo& io, const ExactTiming& timing, const ResultSetNames& names,
                      const std::string& resultBytes) {
  const RunConditions& conditions = run.conditions;
  RunRecord record;
  record.parallel = false;
  record.arguments = io.arguments;
  for (const std::string& argument : io.arguments) record.options.yes = record.options.yes || argument == "--yes";
  record.conditions = conditions;
  record.historiesRequested = conditions.historyCount;
  record.historiesRun = historiesOfRun(conditions);
  record.start = isoTime(timing.startedAt);
  record.finish = isoTime(timing.finishedAt);
  record.wallSeconds = timing.wallSeconds;
  record.cpuSeconds = static_cast<double>(std::clock() - timing.cpuStart) / CLOCKS_PER_SEC;
  record.inputs = run.inputs;
  record.files = {{"result", names.result, sha256OfBytes(resultBytes)}};
  return record;
}

// Writes the set, asking to try again after each failure; false when the
// input ends at that question (the results are lost, said on standard error).
bool writeExactSet(EngineIo& io, const std::vector<SetFile>& files, const ResultSetNames& names,
                   const std::string& resultName) {
  for (;;) {
    const SetWriteOutcome outcome = writeResultSet(io.directory, files, {names.uncertainty, names.totalUncertainty});
    if (outcome.error.empty()) return true;
    io.err << "Morvek: the result file " << resultName << " could not be written: " << outcome.error << std::endl;
    line(io.out, "  --- Free space or fix permissions, then push Enter key to try again ---");
    io.out.flush();
    if (!waitForEnter(io.in)) {
      io.err << "Morvek: end of input; " << lostResultsText(resultName, outcome.replaced) << std::endl;
      return false;
    }
  }
}

// The last lines of the dialogue, once the result is saved.
void closingDialogue(EngineIo& io, const RunConditions& conditions) {
  std::ostream& out = io.out;
  emptyLine(out);
  line(out, "  -- Simulation results are saved --");
  std::string saved = "       to ";
  appendName(saved, conditions.resultName);
  line(out, saved);
  emptyLine(out);
  line(out, "  --- Push Enter key for finish  ---");
  emptyLine(out);
  out.flush();
  waitForEnter(io.in);
  line(out, "Stop - Program terminated.");
  out.flush();
}

}  // namespace

int runEngine(RunState& run, EngineIo& io) {
  const std::unique_ptr<ResultLock> lock = loadAndClaim(run, io);
  if (!lock) return kExitInputFailure;
  const RunConditions& conditions = run.conditions;
  const std::string resultName = trimmedName(conditions.resultName);
  const std::string idle = warnBeforeRun(io, conditions);
  if (!waitToStart(io)) return kExitInputFailure;
  const ExactTiming timing = simulateUnits(run, io);

  if (!normaliseDose(run.dose, run.air))
    line(io.out,
         idle.empty()
             ? " The in-air reference is 0: no ray passed the rotation centre, so every dose value is written as 0."
             : " Nothing was simulated: " + idle + ", so every dose value is written as 0.");
  if (!doseIsFinite(run.dose)) {
    // Never written: a result file holds numbers, and these are not.
    io.err << "Morvek: the normalised dose left the range of a 4-byte number (the in-air reference is too small "
              "for the tallies); the result file "
           << resultName << " is not written." << std::endl;
    return kExitResultLost;
  }
  // The set of this mode: the result and its record. Companions that an
  // earlier parallel run of the same name left are removed in the same step,
  // so that they are never shown with this result.
  const ResultSetNames names = resultSetNames(resultName);
  std::string resultBytes;
  formatResultFile(resultBytes, conditions, run.dose);
  const RunRecord record = exactRecord(run, io, timing, names, resultBytes);
  const std::vector<SetFile> files = {{names.result, std::move(resultBytes)}, {names.record, formatRunRecord(record)}};
  if (!writeExactSet(io, files, names, resultName)) return kExitResultLost;
  closingDialogue(io, conditions);
  return kExitNormal;
}
