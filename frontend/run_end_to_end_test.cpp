// A run prepared in the conditions window, started with the console command
// the window would give the terminal, and noticed when its set is complete.
#include <QSignalSpy>
#include <QTest>

#include "finished_runs.h"
#include "run_watcher.h"
#include "window_test_support.h"

using namespace veltaro;

namespace {

// Starts the console command and leaves it running, as a terminal window
// would; the operator pushes Enter once (the exact mode's wait to start) and
// the console stays open.
class RunningConsoleLauncher : public EngineLauncher {
 public:
  explicit RunningConsoleLauncher(QString engine) : engine_(std::move(engine)) {}
  ~RunningConsoleLauncher() override {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }
  LaunchResult start(const QString& workingDirectory, const EngineRun& run) override {
    const QStringList command = consoleCommand(engine_, run, QStandardPaths::findExecutable("script"));
    process.setWorkingDirectory(workingDirectory);
    process.start(command[0], command.mid(1));
    process.write("\n");
    return {process.waitForStarted(), QString()};
  }
  // What the console has shown so far.
  QString shown() {
    output += QString::fromUtf8(process.readAllStandardOutput());
    return output;
  }
  QProcess process;
  QString output;

 private:
  QString engine_;
};

// A working directory with the engine's data files and the 120 kV sample as
// sample.csv.
bool stageWork(const QTemporaryDir& work) {
  const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
  for (const QString& name : staged.entryList({QStringLiteral("*.dat")}, QDir::Files))
    if (name != "joken.dat" && !QFile::copy(staged.filePath(name), QDir(work.path()).filePath(name))) return false;
  return QFile::copy(staged.filePath("Sample-120kV.csv"), QDir(work.path()).filePath("sample.csv"));
}

}  // namespace

class RunEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    TestSettingsPlace place;
    TestSettingsPlace::clear();
  }

  void finishedRunIsNoticed_data() {
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("shown");  // in the transcript
    QTest::newRow("exact mode") << false << "Push Enter key";
    QTest::newRow("fast mode") << true << "sample.sdt3";
  }

  void finishedRunIsNoticed() {
    QFETCH(bool, fast);
    QFETCH(QString, shown);
    QTemporaryDir work;
    QVERIFY(stageWork(work));

    SharedValues shared;
    RecordingMessageSink messages;
    RecordingQuestions questions;
    ConsoleLauncher launcher(QStringLiteral(MORVEK_PATH), 120000);
    Form3 form3;
    Form4 form4(shared, messages, questions, launcher, form3, work.path());
    RunWatcher watcher(nullptr, 60000);
    FinishedRuns finished(messages);
    form4.setRunWatcher(&watcher);
    connect(&watcher, &RunWatcher::runCompleted, &finished, &FinishedRuns::completed);
    connect(&watcher, &RunWatcher::runEndedWithoutResult, &finished, &FinishedRuns::endedWithoutResult);
    QSignalSpy arrived(&finished, &FinishedRuns::resultArrived);

    form4.show();
    QVERIFY(form4.File1->choose("sample.csv"));
    form4.Command1->click();
    form4.Text5->setText("100000");
    if (fast) form4.ModeFast->click();
    form4.Command5->click();
    form4.Command3->click();
    QVERIFY(launcher.finished);
    const QString transcript = QString::fromUtf8(fileBytes(QDir(work.path()).filePath("sample.log")));
    QCOMPARE(watcher.watching(), 1);
    watcher.poll();
    QVERIFY2(arrived.count() == 1, qPrintable(transcript + messages.messages.back().text));
    QCOMPARE(arrived[0][1].toString(), QString("sample.dos3"));
    QVERIFY2(messages.messages.back().text.contains("sample.log"), qPrintable(messages.messages.back().text));
    QVERIFY2(transcript.contains(shown), qPrintable(transcript));

    // The same name again: the operator is asked, and the next set is a new one.
    messages.clear();
    questions.answer = true;
    form4.show();
    form4.Command3->click();
    QCOMPARE(questions.asked.size(), size_t(1));
    watcher.poll();
    QCOMPARE(arrived.count(), 2);
  }

  // "計算中止" in the conditions window, while a long run started from it is
  // going: "いいえ" leaves it running; "はい" ends the engine and its console
  // at once, nothing is written, the name is free, the transcript stays and
  // the watch says the run was stopped.
  void stopButtonEndsTheRunWithoutAResult_data() {
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact mode") << false;
    QTest::newRow("fast mode") << true;
  }

  void stopButtonEndsTheRunWithoutAResult() {
    QFETCH(bool, fast);
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("util-linux script is not installed");
    QTemporaryDir work;
    QVERIFY(stageWork(work));
    SharedValues shared;
    RecordingMessageSink messages;
    RecordingQuestions questions;
    RunningConsoleLauncher launcher{QStringLiteral(MORVEK_PATH)};
    Form3 form3;
    Form4 form4(shared, messages, questions, launcher, form3, work.path());
    RunWatcher watcher(nullptr, 600000);
    FinishedRuns finished(messages);
    form4.setRunWatcher(&watcher);
    connect(&watcher, &RunWatcher::runStopped, &finished, &FinishedRuns::stopped);
    QSignalSpy stopped(&watcher, &RunWatcher::runStopped);

    form4.show();
    QVERIFY(!form4.StopRunButton->isVisible());
    QVERIFY(form4.File1->choose("sample.csv"));
    form4.Command1->click();
    form4.Text5->setText("1000000000");  // hours: only the stop ends it
    if (fast) form4.ModeFast->click();
    form4.Command5->click();
    form4.Command3->click();
    QTRY_VERIFY_WITH_TIMEOUT(launcher.shown().contains("Start time"), 60000);
    QVERIFY(runLockPresent(work.path(), "sample.dos3"));

    form4.show();
    QVERIFY(form4.StopRunButton->isVisible());
    questions.answer = false;
    form4.StopRunButton->click();
    QCOMPARE(questions.asked.size(), size_t(1));
    QVERIFY2(questions.asked[0].contains("sample.dos3"), qPrintable(questions.asked[0]));
    QVERIFY(runLockPresent(work.path(), "sample.dos3"));

    questions.answer = true;
    form4.StopRunButton->click();
    QVERIFY(launcher.process.waitForFinished(60000));
    QCOMPARE(launcher.process.exitCode(), 128 + 15);  // the console closed with the engine, not held
    watcher.poll();
    QCOMPARE(stopped.count(), 1);
    QVERIFY2(messages.messages.back().text.contains(QString::fromUtf8("中止")),
             qPrintable(messages.messages.back().text));
    QVERIFY2(messages.messages.back().text.contains("sample.log"), qPrintable(messages.messages.back().text));
    QVERIFY(!form4.StopRunButton->isVisible());
    QVERIFY(!runLockPresent(work.path(), "sample.dos3"));
    const QDir dir(work.path());
    QVERIFY2(dir.entryList({"sample.*"}, QDir::Files) == QStringList({"sample.csv", "sample.log"}),
             qPrintable(dir.entryList({"sample.*"}, QDir::Files | QDir::Hidden).join(' ')));
    QVERIFY2(dir.entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty(),
             qPrintable(dir.entryList({".*"}, QDir::Files | QDir::Hidden).join(' ')));
    const QString transcript = QString::fromUtf8(fileBytes(dir.filePath("sample.log")));
    QVERIFY2(transcript.contains("Morvek: ended by SIGTERM; the run was stopped, nothing is written or replaced."),
             qPrintable(transcript));
  }
};

QTEST_MAIN(RunEndToEndTest)
#include "run_end_to_end_test.moc"
