// Veltaro: the operator's program. Builds the windows once (start screen,
// conditions windows, results viewer), shows the start screen and runs until
// the operator leaves. Runs started from the conditions window are watched
// until their results are complete.
#include <QApplication>
#include <QDir>

#include "artwork.h"
#include "engine_launcher.h"
#include "finished_runs.h"
#include "form1.h"
#include "form2.h"
#include "form3.h"
#include "form4.h"
#include "message_sink.h"
#include "questions.h"
#include "run_watcher.h"
#include "shared_values.h"

using namespace veltaro;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setWindowIcon(programIcon());
  // Only the start screen's "終了" (or closing it) ends the program.
  app.setQuitOnLastWindowClosed(false);

  SharedValues shared;
  QtMessageSink messages;
  QtQuestions questions;
  TerminalEngineLauncher launcher;
  const QString workingDirectory = QDir::currentPath();

  Form3 form3;
  Form4 form4(shared, messages, questions, launcher, form3, workingDirectory);
  Form1 form1(shared, form4, workingDirectory);
  Form2 form2(shared, messages, workingDirectory);
  form1.setViewer(&form2, [&form2] { form2.resetForShow(); });
  QObject::connect(&form2, &Form2::backToStart, &form1, &QWidget::show);

  RunWatcher watcher;
  form4.setRunWatcher(&watcher);
  FinishedRuns finished(messages);
  QObject::connect(&watcher, &RunWatcher::runCompleted, &finished, &FinishedRuns::completed);
  QObject::connect(&watcher, &RunWatcher::runEndedWithoutResult, &finished, &FinishedRuns::endedWithoutResult);
  QObject::connect(&watcher, &RunWatcher::runStopped, &finished, &FinishedRuns::stopped);
  // A viewer on screen lists the new result at once (a hidden one reads the
  // directory again when it is next shown).
  QObject::connect(&finished, &FinishedRuns::resultArrived, &form2, [&form2](const QString&, const QString& file) {
    if (form2.isVisible()) addToFileList(*form2.controls().fileList, file);
  });

  form1.show();
  return app.exec();
}
