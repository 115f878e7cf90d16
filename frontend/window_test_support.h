#pragma once
// The front end's windows wired as in the program, in a temporary working
// directory, with messages and questions recorded and the engine start
// replaced by a double. Tests that build one point the front end's settings
// at a temporary place first (QSettings::setPath).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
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

// Runs the console command the window gives the terminal to its end, with
// `engine` as the engine and the engine's Enter waits meeting the end of
// input, as a terminal would run it (no terminal window).
class ConsoleLauncher : public EngineLauncher {
 public:
  explicit ConsoleLauncher(QString engine, int timeoutMs = -1) : engine_(std::move(engine)), timeoutMs_(timeoutMs) {}
  LaunchResult start(const QString& workingDirectory, const EngineRun& run) override {
    const QStringList command = consoleCommand(engine_, run, QStandardPaths::findExecutable("script"));
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(command[0], command.mid(1));
    // The operator pushes Enter at each wait, and the console stays open
    // until the engine ends: its input ending earlier would mean the console
    // was closed, which stops the run.
    process.write("\n\n\n");
    finished = process.waitForFinished(timeoutMs_);
    process.closeWriteChannel();
    return {finished, QString()};
  }
  bool finished = false;

 private:
  QString engine_;
  int timeoutMs_;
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
