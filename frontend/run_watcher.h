#pragma once
// Noticing that a run started from the conditions window has finished. The
// engine writes its set (NAME.dos3, its companions, NAME.run.json) to
// temporaries and renames them into place, the record last; so the run is
// complete when a record other than the one that lay there before the start
// is in place and every file it names is the file as read (the readers'
// own set check). While it runs, the engine holds the hidden lock file of
// the name; the lock let go without such a record means the run ended
// without a result (refused, failed, ended, or its console was closed), or,
// when the operator asked it to stop, that it was stopped.
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

namespace veltaro {

// The record's bytes beside `resultFile` (NAME.dos3) in `directory`;
// nothing when there is none.
std::optional<QByteArray> recordBeside(const QString& directory, const QString& resultFile);

// The set of `resultFile` is in place, complete and consistent, with a
// record that is not `recordBefore`.
bool resultSetComplete(const QString& directory, const QString& resultFile,
                       const std::optional<QByteArray>& recordBefore);

// The hidden lock of a result name, in `directory`, is held by a running
// engine. Its file alone is not enough: an engine that was ended by a signal
// leaves the file behind, unlocked.
bool runLockPresent(const QString& directory, const QString& resultFile);

class RunWatcher : public QObject {
  Q_OBJECT

 public:
  explicit RunWatcher(QObject* parent = nullptr, int intervalMs = 1000);

  // Watches a run just started; the set lying there now is the old one.
  void watch(const QString& directory, const QString& resultFile);
  // Stops watching (the engine did not start after all).
  void forget(const QString& directory, const QString& resultFile);
  // The operator asked the run's engine to end: its end without a complete
  // set is a stop, not a failure. (Its lock was held when it was asked.)
  void stopAsked(const QString& directory, const QString& resultFile);
  // One look at every watched run (the timer calls it).
  void poll();
  int watching() const { return static_cast<int>(runs_.size()); }
  bool isWatching(const QString& directory, const QString& resultFile) const;

 signals:
  // The run's set is complete and its engine has ended (the exact mode's
  // after its closing Enter): its files can be read now.
  void runCompleted(const QString& directory, const QString& resultFile);
  // The engine let go of the name without writing a complete set.
  void runEndedWithoutResult(const QString& directory, const QString& resultFile);
  // The same after the operator asked it to stop.
  void runStopped(const QString& directory, const QString& resultFile);
  // A run was added to or left the watch.
  void watchesChanged();

 private:
  struct Run {
    QString directory, resultFile;
    std::optional<QByteArray> recordBefore;
    bool lockSeen = false;
    bool stopAsked = false;
  };
  std::vector<Run> runs_;
  QTimer timer_;
};

}  // namespace veltaro
