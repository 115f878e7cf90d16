#pragma once
// Starting the engine Morvek: a separate process in a terminal window of its
// own (its console dialogue waits for Enter), in the working directory where
// joken.dat lies, detached: the front end neither waits for it nor keeps it.
// The console's transcript is kept in a file beside the result.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veltaro {

constexpr const char* kEngineName = "Morvek";

struct LaunchResult {
  bool started = false;
  QString problem;  // Japanese, for the operator, when not started
};

// What the engine is started with.
struct EngineRun {
  QStringList arguments;  // none for the exact mode's dialogue
  QString transcript;     // file in the working directory for the console's transcript; empty: none
  // Keep the console open after a failure (a run without Enter waits would
  // otherwise close it before its message can be read).
  bool holdOnFailure = false;
};

class EngineLauncher {
 public:
  virtual ~EngineLauncher() = default;
  virtual LaunchResult start(const QString& workingDirectory, const EngineRun& run) = 0;
};

// The command the terminal runs: the engine with its arguments, under
// `script` (found at `script`, empty when missing) when a transcript is
// wanted, so that the engine still talks to a terminal (its Enter waits and
// its in-place progress work) while everything it shows is saved; under a
// shell that waits for Enter after a failure when asked to.
QStringList consoleCommand(const QString& engine, const EngineRun& run, const QString& script);

// `text` quoted for a POSIX shell.
QString shellQuoted(const QString& text);

// Where the engine is found: beside the front end's own executable, then in
// the working directory, then on the PATH. Empty when nowhere.
QString findEngine(const QString& programDirectory, const QString& workingDirectory, const QStringList& searchPath);

// A terminal emulator command running `engine` in its window.
struct TerminalCommand {
  QString program;
  QStringList arguments;
};

// The first terminal emulator that `find` (name -> full path, empty when
// missing) finds: x-terminal-emulator, then the common ones.
std::optional<TerminalCommand> terminalCommand(const QString& engine,
                                               const std::function<QString(const QString&)>& find);
std::optional<TerminalCommand> terminalCommand(const QStringList& command,
                                               const std::function<QString(const QString&)>& find);

// The real launcher, with QProcess::startDetached.
class TerminalEngineLauncher : public EngineLauncher {
 public:
  LaunchResult start(const QString& workingDirectory, const EngineRun& run) override;
};

}  // namespace veltaro
