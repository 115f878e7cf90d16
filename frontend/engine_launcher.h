#pragma once
// Starting the engine Morvek: a separate process in a terminal window of its
// own (its console dialogue waits for Enter), in the working directory where
// joken.dat lies, detached: the front end neither waits for it nor keeps it.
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

class EngineLauncher {
 public:
  virtual ~EngineLauncher() = default;
  virtual LaunchResult start(const QString& workingDirectory) = 0;
};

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

// The real launcher, with QProcess::startDetached.
class TerminalEngineLauncher : public EngineLauncher {
 public:
  LaunchResult start(const QString& workingDirectory) override;
};

}  // namespace veltaro
