// A run prepared in the conditions window, started with the console command
// the window would give the terminal, and noticed when its set is complete.
#include <QSignalSpy>
#include <QTest>

#include "finished_runs.h"
#include "run_watcher.h"
#include "window_test_support.h"

using namespace veltaro;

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
    const QDir staged(QStringLiteral(VELTARO_WORK_DIR));
    for (const QString& name : staged.entryList({QStringLiteral("*.dat")}, QDir::Files))
      if (name != "joken.dat") QVERIFY(QFile::copy(staged.filePath(name), QDir(work.path()).filePath(name)));
    QVERIFY(QFile::copy(staged.filePath("Sample-120kV.csv"), QDir(work.path()).filePath("sample.csv")));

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
};

QTEST_MAIN(RunEndToEndTest)
#include "run_end_to_end_test.moc"
