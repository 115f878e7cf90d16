#include "run_stop.h"

#include <signal.h>

#include <QDir>
#include <QFile>

#include "engine_launcher.h"
#include "result_set.h"

namespace veltaro {

bool processIsEngine(long pid) {
  if (pid <= 0) return false;
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly)) return false;
  return comm.readAll().trimmed() == QByteArray(kEngineName);
}

StopOutcome stopRun(const QString& directory, const QString& resultFile) {
  const std::optional<std::string> holder =
      resultNameHolder(QDir(directory).absolutePath().toStdString(), resultFile.toStdString());
  if (!holder) return StopOutcome::NotRunning;
  bool isNumber = false;
  const long pid = QString::fromStdString(*holder).toLong(&isNumber);
  // A lock file names whoever wrote it; only the engine itself is signalled.
  if (!isNumber || !processIsEngine(pid)) return StopOutcome::NotEngine;
  return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0 ? StopOutcome::Asked : StopOutcome::Refused;
}

}  // namespace veltaro
