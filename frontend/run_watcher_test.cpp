#include "run_watcher.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "finished_runs.h"
#include "message_sink.h"
#include "result_file_fixture.h"
#include "result_set.h"

using namespace veltaro;

namespace {

std::filesystem::path in(const QTemporaryDir& dir, const std::string& name) {
  return std::filesystem::path(dir.path().toStdString()) / name;
}

std::string resultText(double dose) {
  return resultFileText(adultHeader(), [dose](int kind, int, int, int) { return kind * dose; });
}

// A parallel run's whole set named "run", as the engine leaves it.
void writeParallelSet(const QTemporaryDir& dir, double dose, const std::string& members = R"("mode":"parallel",)") {
  const std::string result = resultText(dose), sd = "sd of " + std::to_string(dose),
                    sdTotal = "total sd of " + std::to_string(dose);
  writeTextFile(in(dir, "run.dos3"), result);
  writeTextFile(in(dir, "run.sd3"), sd);
  writeTextFile(in(dir, "run.sdt3"), sdTotal);
  writeTextFile(
      in(dir, "run.run.json"),
      setRecordText({{"result", "run.dos3", result}, {"sd", "run.sd3", sd}, {"sd_total", "run.sdt3", sdTotal}},
                    members));
}

}  // namespace

class RunWatcherTest : public QObject {
  Q_OBJECT

 private slots:
  void completionNeedsTheWholeSetUnderANewRecord_data() {
    QTest::addColumn<QString>("change");  // what is done to a complete parallel set
    QTest::addColumn<bool>("complete");
    QTest::newRow("whole parallel set") << "" << true;
    QTest::newRow("exact set: result and record") << "exact" << true;
    QTest::newRow("no record yet") << "remove record" << false;
    QTest::newRow("no result") << "remove result" << false;
    QTest::newRow("record names a companion not yet there") << "remove sdt3" << false;
    QTest::newRow("companion of another run") << "other sd3" << false;
    QTest::newRow("result of another run") << "other result" << false;
    QTest::newRow("record not JSON") << "broken record" << false;
    QTest::newRow("record that lay there before the start") << "old record" << false;
  }

  void completionNeedsTheWholeSetUnderANewRecord() {
    QFETCH(QString, change);
    QFETCH(bool, complete);
    QTemporaryDir dir;
    writeParallelSet(dir, 2.0);
    // The set is complete, but it is the one that lay there when the run began.
    std::optional<QByteArray> before;
    if (change == "old record") before = recordBeside(dir.path(), "run.dos3");
    if (change == "exact") {
      const std::string result = resultText(3.0);
      writeTextFile(in(dir, "run.dos3"), result);
      std::filesystem::remove(in(dir, "run.sd3"));
      std::filesystem::remove(in(dir, "run.sdt3"));
      writeTextFile(in(dir, "run.run.json"), setRecordText({{"result", "run.dos3", result}}, R"("mode":"exact",)"));
    }
    if (change == "remove record") std::filesystem::remove(in(dir, "run.run.json"));
    if (change == "remove result") std::filesystem::remove(in(dir, "run.dos3"));
    if (change == "remove sdt3") std::filesystem::remove(in(dir, "run.sdt3"));
    if (change == "other sd3") writeTextFile(in(dir, "run.sd3"), "another run's");
    if (change == "other result") writeTextFile(in(dir, "run.dos3"), resultText(5.0));
    if (change == "broken record") writeTextFile(in(dir, "run.run.json"), "{\"record_version\":2,");
    QCOMPARE(resultSetComplete(dir.path(), "run.dos3", before), complete);
  }

  void watcherSignalsOnceWhenTheNewSetIsInPlace() {
    QTemporaryDir dir;
    writeParallelSet(dir, 1.0);  // an earlier run's complete set
    RunWatcher watcher(nullptr, 60000);
    QSignalSpy completed(&watcher, &RunWatcher::runCompleted);
    QSignalSpy ended(&watcher, &RunWatcher::runEndedWithoutResult);
    watcher.watch(dir.path(), "run.dos3");
    writeTextFile(in(dir, ".run.dos3.lock"), "123");
    watcher.poll();
    QCOMPARE(completed.count(), 0);

    // The record is renamed into place last; until then the old one is there.
    const std::string result = resultText(2.0);
    writeTextFile(in(dir, "run.dos3"), result);
    watcher.poll();
    QCOMPARE(completed.count(), 0);

    writeParallelSet(dir, 2.0);
    watcher.poll();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed[0][0].toString(), dir.path());
    QCOMPARE(completed[0][1].toString(), QString("run.dos3"));
    QCOMPARE(watcher.watching(), 0);
    std::filesystem::remove(in(dir, ".run.dos3.lock"));
    watcher.poll();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(ended.count(), 0);
  }

  // The exact mode's engine writes its set, then waits for the closing Enter
  // with the name still held: the notice waits for it to end, so that it does
  // not take the keyboard from the console.
  void completionIsToldOnceTheEngineHasEnded() {
    QTemporaryDir dir;
    RunWatcher watcher(nullptr, 60000);
    QSignalSpy completed(&watcher, &RunWatcher::runCompleted);
    QSignalSpy ended(&watcher, &RunWatcher::runEndedWithoutResult);
    watcher.watch(dir.path(), "run.dos3");
    {
      std::string problem;
      const auto engine = ResultLock::acquire(QDir(dir.path()).absolutePath().toStdString(), "run.dos3", problem);
      QVERIFY2(engine, problem.c_str());
      watcher.poll();
      writeParallelSet(dir, 2.0);
      watcher.poll();
      QCOMPARE(completed.count(), 0);
      QCOMPARE(watcher.watching(), 1);
    }
    watcher.poll();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(watcher.watching(), 0);
  }

  void lockReleasedWithoutANewSetEndsTheWatch_data() {
    QTest::addColumn<bool>("lockSeen");
    QTest::addColumn<bool>("fileLeft");  // the engine was ended by a signal: its lock file stays, unlocked
    QTest::addColumn<int>("endedSignals");
    QTest::newRow("engine held the name, then let go") << true << false << 1;
    QTest::newRow("engine ended, its lock file left behind") << true << true << 1;
    // Not yet started (the console may take a moment to open): keep waiting.
    QTest::newRow("engine not seen yet") << false << false << 0;
    QTest::newRow("only a lock file an earlier engine left") << false << true << 0;
  }

  void lockReleasedWithoutANewSetEndsTheWatch() {
    QFETCH(bool, lockSeen);
    QFETCH(bool, fileLeft);
    QFETCH(int, endedSignals);
    QTemporaryDir dir;
    writeParallelSet(dir, 1.0);
    RunWatcher watcher(nullptr, 60000);
    QSignalSpy completed(&watcher, &RunWatcher::runCompleted);
    QSignalSpy ended(&watcher, &RunWatcher::runEndedWithoutResult);
    watcher.watch(dir.path(), "run.dos3");
    if (lockSeen) {
      std::string problem;
      auto engine = ResultLock::acquire(QDir(dir.path()).absolutePath().toStdString(), "run.dos3", problem);
      QVERIFY2(engine, problem.c_str());
      watcher.poll();
      QCOMPARE(ended.count(), 0);
    }
    if (fileLeft) writeTextFile(in(dir, ".run.dos3.lock"), "123");
    watcher.poll();
    QCOMPARE(ended.count(), endedSignals);
    QCOMPARE(completed.count(), 0);
    QCOMPARE(watcher.watching(), 1 - endedSignals);
  }

  void finishedRunIsToldAndHandedOn_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("arrived");
    QTest::newRow("complete, transcript kept") << true << true << "計算が終了しました：run.dos3" << 1;
    QTest::newRow("complete, transcript named") << true << true << "run.log" << 1;
    QTest::newRow("no result, transcript named") << false << true << "run.log" << 0;
    QTest::newRow("no result, no transcript") << false << false << "記録はありません" << 0;
  }

  void finishedRunIsToldAndHandedOn() {
    QFETCH(bool, complete);
    QFETCH(bool, withLog);
    QFETCH(QString, says);
    QFETCH(int, arrived);
    QTemporaryDir dir;
    if (withLog) writeTextFile(in(dir, "run.log"), "transcript");
    RecordingMessageSink messages;
    FinishedRuns finished(messages);
    QSignalSpy handedOn(&finished, &FinishedRuns::resultArrived);
    if (complete)
      finished.completed(dir.path(), "run.dos3");
    else
      finished.endedWithoutResult(dir.path(), "run.dos3");
    QCOMPARE(messages.messages.size(), size_t(1));
    QVERIFY2(messages.messages[0].text.contains(says), qPrintable(messages.messages[0].text));
    QCOMPARE(messages.messages[0].icon, complete ? MessageIcon::None : MessageIcon::Exclamation);
    QCOMPARE(handedOn.count(), arrived);
  }

  void newResultJoinsTheListInOrder_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty list") << QStringList{} << "b.dos3" << QStringList{"b.dos3"};
    QTest::newRow("between") << QStringList{"a.dos3", "C.dos3"} << "b.dos3"
                             << QStringList{"a.dos3", "b.dos3", "C.dos3"};
    QTest::newRow("at the end") << QStringList{"a.dos3"} << "z.dos3" << QStringList{"a.dos3", "z.dos3"};
    QTest::newRow("already listed") << QStringList{"a.dos3", "b.dos3"} << "b.dos3" << QStringList{"a.dos3", "b.dos3"};
  }

  void newResultJoinsTheListInOrder() {
    QFETCH(QStringList, listed);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QListWidget list;
    list.addItems(listed);
    if (!listed.isEmpty()) list.setCurrentRow(listed.size() - 1);
    const QString current = listed.isEmpty() ? QString() : listed.last();
    addToFileList(list, name);
    QStringList shown;
    for (int n = 0; n < list.count(); ++n) shown << list.item(n)->text();
    QCOMPARE(shown, expected);
    QCOMPARE(list.currentItem() ? list.currentItem()->text() : QString(), current);
  }
};

QTEST_MAIN(RunWatcherTest)
#include "run_watcher_test.moc"
