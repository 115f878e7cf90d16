#pragma once
// The front end's windows wired as in the program, in a temporary working
// directory, with messages and questions recorded and the engine start
// replaced by a double. Tests that build one point the front end's settings
// at a temporary place first (QSettings::setPath).
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "engine_launcher.h"
#include "form1.h"
#include "form3.h"
#include "form4.h"
#include "message_sink.h"
#include "questions.h"
#include "run_choice.h"
#include "shared_values.h"

namespace veltaro {

class FakeLauncher : public EngineLauncher {
 public:
  LaunchResult start(const QString& workingDirectory, const EngineRun& run) override {
    ++starts;
    lastDirectory = workingDirectory;
    lastRun = run;
    return next;
  }
  int starts = 0;
  QString lastDirectory;
  EngineRun lastRun;
  LaunchResult next{true, QString()};
};

// The front end's settings in a temporary place for the whole test process,
// never the user's; tests clear them where they need the defaults.
struct TestSettingsPlace {
  TestSettingsPlace() {
    static QTemporaryDir place;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, place.path());
  }
  static void clear() { frontEndSettings()->clear(); }
};

struct Windows {
  TestSettingsPlace settingsPlace;
  QTemporaryDir work;
  SharedValues shared;
  RecordingMessageSink messages;
  RecordingQuestions questions;
  FakeLauncher launcher;
  Form3 form3;
  Form4 form4{shared, messages, questions, launcher, form3, work.path()};
  Form1 form1{shared, form4, work.path()};

  QString path(const QString& name) const { return QDir(work.path()).filePath(name); }
  QString joken() const { return path(QStringLiteral("joken.dat")); }
  bool copyIn(const QString& source, const QString& name) const { return QFile::copy(source, path(name)); }
  void writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
};

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace veltaro
