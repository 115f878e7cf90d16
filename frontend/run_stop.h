#pragma once
// Stopping a run started from the conditions window. The engine that holds
// the result name's lock names its process in the lock file; it is asked to
// end (SIGTERM), which it does at once without writing or replacing anything
// (a set being written is finished first), and its console closes with it.
#include <QString>

namespace veltaro {

enum class StopOutcome {
  Asked,       // the engine was sent the signal
  NotRunning,  // nobody holds the name (the run has ended, or never began)
  NotEngine,   // the lock's holder is not the engine (left alone)
  Refused,     // the system refused the signal
};

// Asks the engine running `resultFile` in `directory` to end.
StopOutcome stopRun(const QString& directory, const QString& resultFile);

// Whether process `pid` is the engine, by the name the system gives it.
bool processIsEngine(long pid);

}  // namespace veltaro
