// The operator's whole fast run, timed: conditions prepared in the conditions
// window (the 120 kV sample, the adult defaults), the fast mode with a target
// uncertainty, the engine started with the console command the window gives
// the terminal, the finished set noticed by the front end's watcher, and the
// result loaded into the viewer with its uncertainty. Prints the time of each
// step. Needs a display or QT_QPA_PLATFORM=offscreen.
//
//   QT_QPA_PLATFORM=offscreen ./build/bench/window_run_bench [TARGET_PER_CENT]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "finished_runs.h"
#include "form2.h"
#include "run_watcher.h"
#include "window_test_support.h"

using namespace veltaro;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1.0");
  TestSettingsPlace place;
  TestSettingsPlace::clear();
  QTemporaryDir work;
  const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
  for (const QString& name : staged.entryList({QStringLiteral("*.dat"), QStringLiteral("*.csv")}, QDir::Files))
    if (name != "joken.dat") QFile::copy(staged.filePath(name), QDir(work.path()).filePath(name));

  SharedValues shared;
  RecordingMessageSink messages;
  RecordingQuestions questions;
  ConsoleLauncher launcher(QStringLiteral(MORVEK_PATH));
  Form3 form3;
  Form4 form4(shared, messages, questions, launcher, form3, work.path());
  RunWatcher watcher(nullptr, 1000);
  FinishedRuns finished(messages);
  form4.setRunWatcher(&watcher);
  QObject::connect(&watcher, &RunWatcher::runCompleted, &finished, &FinishedRuns::completed);
  bool arrived = false;
  QObject::connect(&finished, &FinishedRuns::resultArrived, [&] { arrived = true; });

  QElapsedTimer clock;
  clock.start();
  form4.show();
  form4.File1->choose("Sample-120kV.csv");
  form4.Command1->click();  // "新規計算": the designed defaults (adult, 1E+08 histories as the ceiling)
  form4.ModeFast->click();
  form4.StopTarget->click();
  form4.TargetBox->setText(target);
  form4.Command5->click();  // OK: joken.dat written
  const qint64 prepared = clock.elapsed();
  form4.Command3->click();  // start: the engine runs to its end
  const qint64 engineEnded = clock.elapsed();
  watcher.poll();
  const qint64 noticed = clock.elapsed();

  Form2 form2(shared, messages, work.path());
  form2.show();
  form2.resetForShow();
  const QString result = QDir(work.path()).entryList({QStringLiteral("*.dos3")}, QDir::Files).value(0);
  const bool loaded = form2.loadFile(result);
  const qint64 analysed = clock.elapsed();

  std::printf("result %s: noticed %s, loaded %s\n", qPrintable(result), arrived ? "yes" : "no",
              loaded ? "yes" : "no");
  std::printf("prepared %.1f s, engine ended %.1f s, noticed %.1f s, loaded in the viewer %.1f s\n",
              prepared / 1000.0, engineEnded / 1000.0, noticed / 1000.0, analysed / 1000.0);
  const QByteArray record = [&] {
    QFile f(QDir(work.path()).filePath(QString(result).replace(".dos3", ".run.json")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  const int at = record.lastIndexOf("\"target_uncertainty\"");  // the outcome, after the options
  std::printf("%s\n", at >= 0 ? record.mid(at, record.indexOf('}', at) - at + 1).constData() : "no target in the record");
  return arrived && loaded ? 0 : 1;
}
