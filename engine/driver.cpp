#include "driver.h"

#include <ctime>
#include <istream>
#include <ostream>

#include "console.h"
#include "input_error.h"
#include "input_file.h"
#include "result_file.h"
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

void loadRun(RunState& run, const std::string& directory) {
  seedGenerator(run.random);
  loadInteractionData(run.tables, directory);
  readRunConditions(run.conditions, pathInDirectory(directory, "joken.dat"));
  const std::string range = weightRangeProblem(run.conditions, run.tables);
  if (!range.empty()) throw InputError(pathInDirectory(directory, "joken.dat"), 0, range);
  // Refused now rather than after the run: the result could not be saved.
  const std::string target = resultTargetProblem(directory, trimmedName(run.conditions.resultName));
  if (!target.empty()) throw InputError(pathInDirectory(directory, "joken.dat"), 4, "the result file " + target);
  loadPhantom(run.phantom, run.conditions.phantomCode, run.conditions.lungDensity, directory);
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

int runEngine(RunState& run, EngineIo& io) {
  std::ostream& out = io.out;
  try {
    loadRun(run, io.directory);
  } catch (const InputError& error) {
    io.err << "Morvek: " << error.what() << '\n' << "Morvek: run stopped before it started." << std::endl;
    return kExitInputFailure;
  }
  const RunConditions& conditions = run.conditions;
  if (!profileCoversBeam(conditions))
    io.err << "Morvek: warning: the filtration profile does not reach half the beam width ("
           << conditions.halfWidthRotation << " cm); rays beyond its last row get that row's path length." << std::endl;
  const std::string idle = nothingToSimulate(conditions);
  if (!idle.empty()) io.err << "Morvek: warning: " << idle << "; every dose value will be 0." << std::endl;

  emptyLine(out);
  line(out, " <<< Monte Carlo Simulation >>>");
  emptyLine(out);
  line(out, "  ---  Push Enter key to start  ---");
  out.flush();
  waitForEnter(io.in);

  const TimeOfDay start = io.clock();
  line(out, timeLine(" Start time =", start));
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
  line(out, timeLine(" Start time =", start));
  emptyLine(out);
  line(out, timeLine(" Finish time =", io.clock()));
  out.flush();

  if (!normaliseDose(run.dose, run.air))
    line(out,
         idle.empty()
             ? " The in-air reference is 0: no ray passed the rotation centre, so every dose value is written as 0."
             : " Nothing was simulated: " + idle + ", so every dose value is written as 0.");

  const std::string resultName = trimmedName(conditions.resultName);
  if (!doseIsFinite(run.dose)) {
    // Never written: a result file holds numbers, and these are not.
    io.err << "Morvek: the normalised dose left the range of a 4-byte number (the in-air reference is too small "
              "for the tallies); the result file "
           << resultName << " is not written." << std::endl;
    return kExitResultLost;
  }
  for (;;) {
    const std::string error = writeResultFile(conditions, run.dose, io.directory);
    if (error.empty()) break;
    io.err << "Morvek: the result file " << resultName << " could not be written: " << error << std::endl;
    line(out, "  --- Free space or fix permissions, then push Enter key to try again ---");
    out.flush();
    if (!waitForEnter(io.in)) {
      io.err << "Morvek: end of input; the results of this run are lost." << std::endl;
      return kExitResultLost;
    }
  }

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
  return kExitNormal;
}
