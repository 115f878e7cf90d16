#include "run_watcher.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>

#include "result_set.h"
#include "result_set_check.h"

namespace veltaro {
namespace {

QString besideResultQ(const QString& resultFile, const char* ending) {
  return QString::fromStdString(besideResult(resultFile.toStdString(), ending));
}

std::optional<QByteArray> readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

std::optional<QByteArray> recordBeside(const QString& directory, const QString& resultFile) {
  return readAll(QDir(directory).filePath(besideResultQ(resultFile, kRunRecordEnding)));
}

bool resultSetComplete(const QString& directory, const QString& resultFile,
                       const std::optional<QByteArray>& recordBefore) {
  const std::optional<QByteArray> record = recordBeside(directory, resultFile);
  if (!record || record == recordBefore) return false;
  const QString resultPath = QDir(directory).filePath(resultFile);
  const std::optional<QByteArray> result = readAll(resultPath);
  if (!result) return false;
  const ResultSetCheck check = checkResultSet(std::filesystem::path(resultPath.toStdU16String()),
                                              std::string_view(result->constData(), result->size()));
  const SetVerdict& verdict = check.verdict;
  if (!verdict.record) return false;
  // Every companion the record names must be the one in place.
  for (const RecordedFile& file : verdict.record->files) {
    if (file.role == "sd" && !verdict.useSd) return false;
    if (file.role == "sd_total" && !verdict.useSdTotal) return false;
  }
  return true;
}

bool runLockPresent(const QString& directory, const QString& resultFile) {
  return resultNameHolder(QDir(directory).absolutePath().toStdString(), resultFile.toStdString()).has_value();
}

RunWatcher::RunWatcher(QObject* parent, int intervalMs) : QObject(parent) {
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, &RunWatcher::poll);
}

void RunWatcher::forget(const QString& directory, const QString& resultFile) {
  const auto erased =
      std::erase_if(runs_, [&](const Run& run) { return run.directory == directory && run.resultFile == resultFile; });
  if (runs_.empty()) timer_.stop();
  if (erased > 0) emit watchesChanged();
}

bool RunWatcher::isWatching(const QString& directory, const QString& resultFile) const {
  return std::any_of(runs_.begin(), runs_.end(),
                     [&](const Run& run) { return run.directory == directory && run.resultFile == resultFile; });
}

void RunWatcher::stopAsked(const QString& directory, const QString& resultFile) {
  for (Run& run : runs_)
    if (run.directory == directory && run.resultFile == resultFile) run.stopAsked = run.lockSeen = true;
}

void RunWatcher::watch(const QString& directory, const QString& resultFile) {
  // A second start of the same name replaces the first watch.
  forget(directory, resultFile);
  runs_.push_back({directory, resultFile, recordBeside(directory, resultFile), false});
  timer_.start();
  emit watchesChanged();
}

void RunWatcher::poll() {
  std::vector<Run> running;
  std::vector<std::pair<Run, bool>> ended;  // with whether its set is complete
  for (Run& run : runs_) {
    const bool locked = runLockPresent(run.directory, run.resultFile);
    // The exact mode's engine has written its set and still holds the name
    // while its console waits for the closing Enter: the notice waits too,
    // so that it does not take the keyboard from that console.
    if (resultSetComplete(run.directory, run.resultFile, run.recordBefore)) {
      if (locked) {
        running.push_back(run);
        continue;
      }
      ended.push_back({run, true});
      continue;
    }
    if (run.lockSeen && !locked) {
      ended.push_back({run, false});
      continue;
    }
    run.lockSeen = run.lockSeen || locked;
    running.push_back(run);
  }
  runs_ = std::move(running);
  if (runs_.empty()) timer_.stop();
  // Signalled after the list is settled: a receiver may show a modal message.
  if (!ended.empty()) emit watchesChanged();
  for (const auto& [run, complete] : ended) {
    if (complete)
      emit runCompleted(run.directory, run.resultFile);
    else if (run.stopAsked)
      emit runStopped(run.directory, run.resultFile);
    else
      emit runEndedWithoutResult(run.directory, run.resultFile);
  }
}

}  // namespace veltaro
