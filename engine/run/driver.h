#pragma once
// The engine's run: loading in a fixed order, the console dialogue with its two
// Enter waits, the nine focus positions with one progress line per energy bin,
// start and finish times, normalisation and the result file.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "run_plan.h"
#include "run_state.h"

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// Hour, minute and second of the local clock.
TimeOfDay localTimeOfDay();

// Exit statuses of a run.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitInputFailure = 1;  // an input was missing or wrong, or the console closed before the start; nothing simulated
inline constexpr int kExitResultLost = 2;    // the result file could not be written

// Everything the run talks to, so that tests can drive it.
struct EngineIo {
  std::istream& in;   // the Enter waits; its end counts as Enter (but see inputIsTerminal)
  std::ostream& out;  // the dialogue and progress lines
  std::ostream& err;  // failure reports
  std::function<TimeOfDay()> clock = localTimeOfDay;
  std::string directory = ".";  // where the input files and the result lie
  // Runs the histories of one focus position and bin.
  std::function<void(RunState&, int part, int bin, int64_t histories)> simulate;
  // The command line after the program name, for the run record.
  std::vector<std::string> arguments = {};
  // Whether `in` is the console itself. There the end of input at the wait
  // to start means the console was closed (a terminal window's wrapper hands
  // its hang-up on as the end of input): the run does not start. On a pipe
  // or a file the end of input counts as Enter, as always.
  bool inputIsTerminal = false;
};

// What the engine says when the console was closed at the wait to start.
inline constexpr const char* kConsoleClosedText =
    "the console was closed before the run started: nothing was run, written or replaced.";

// Seeds the generator and loads the tables, the conditions and the phantom in
// that order. Throws InputError.
void loadRun(RunState& run, const std::string& directory);

// Why no bin of the run gets a single history, or "" when some bin does.
std::string nothingToSimulate(const RunConditions& conditions);

// " Start time =" / " Finish time =" lines with I2 fields, without the
// carriage-control blank.
std::string timeLine(const char* label, TimeOfDay time);
// "(k/9)   bbb/lll".
std::string progressLine(int part, int bin, int binLimit);

// Seconds since the epoch on the system clock, for the run record.
int64_t unixSeconds();

// What the engine says when it gives up writing a result set: nothing of the
// earlier files changed, or which of them were already replaced.
std::string lostResultsText(const std::string& resultName, const std::vector<std::string>& replaced);

// The whole run; returns the exit status.
int runEngine(RunState& run, EngineIo& io);
