#pragma once
// Telling the operator that a run started from the conditions window has
// ended, and handing its result on to whoever lists results.
#include <QObject>
#include <QString>

class QListWidget;

namespace veltaro {

class MessageSink;

class FinishedRuns : public QObject {
  Q_OBJECT

 public:
  explicit FinishedRuns(MessageSink& messages, QObject* parent = nullptr) : QObject(parent), messages_(messages) {}

  // The run's set is complete: the operator is told, then `resultArrived`.
  void completed(const QString& directory, const QString& resultFile);
  // The run ended without a complete set: the operator is told where its
  // console transcript is.
  void endedWithoutResult(const QString& directory, const QString& resultFile);
  // The run was stopped at the operator's request: nothing was written.
  void stopped(const QString& directory, const QString& resultFile);

 signals:
  void resultArrived(const QString& directory, const QString& resultFile);

 private:
  MessageSink& messages_;
};

// Adds `name` to a list of names kept in case-insensitive order, unless it
// is there; the current item stays current.
void addToFileList(QListWidget& list, const QString& name);

}  // namespace veltaro
