#pragma once
// The fast mode's estimate of a run's time, from the engine's own measured
// speed: the run records (NAME.run.json) in the working directory hold the
// histories per second of the runs made there.
#include <QByteArray>
#include <QString>
#include <optional>

#include "run_choice.h"

namespace veltaro {

// What a parallel run's record says about the speed of the engine.
struct MeasuredSpeed {
  QString file;    // the record's file name
  QString finish;  // ISO 8601 UTC; orders the records
  double historiesPerSecond = 0;
  double historiesRun = 0;
  // The uncertainty the run reached by the target's measure, when it ran to a target.
  std::optional<double> reachedPercent;
};

// What sets a run's speed, as its record names it: the phantom and the
// parallel mode's choices. A record of another kind says nothing of this
// run's time (the computed primary alone takes seconds; phantoms differ).
struct RunKind {
  int phantomCode = 0;  // "conditions": {"phantom_code"}
  QString estimator;    // "estimator"
  QString reference;    // "options": {"reference"}
  QString primary;      // "options": {"primary"}
};

// The kind of the fast mode's runs of phantom `phantomCode`.
RunKind fastRunKind(int phantomCode);

// A record's speed when it is a parallel run of `kind` with a measured speed;
// nothing for exact runs, runs of another kind and unreadable records.
std::optional<MeasuredSpeed> speedOfRecord(const QByteArray& text, const RunKind& kind);

// The most recent such record among the *.run.json files of `directory`
// (by the record's finish time, the file's time where the record has none).
std::optional<MeasuredSpeed> latestSpeed(const QString& directory, const RunKind& kind);

// "約 40 秒", "約 3 分", "約 2 時間 5 分".
QString durationText(double seconds);

// The long-time notice of the fast mode, in place of the exact mode's
// fixed one: the expected time when a measured speed is known, otherwise
// what ends the run. The target's histories are estimated from a run that
// reached a measured uncertainty u after N histories (u falls as 1/sqrt(N)).
QString fastRunNotice(const RunChoice& choice, double targetPercent, double historyCount,
                      const std::optional<MeasuredSpeed>& speed);

}  // namespace veltaro
