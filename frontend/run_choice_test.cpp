#include "run_choice.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "run_estimate.h"

using namespace veltaro;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

RunChoice fast(FastStop stop, const QString& target = "1.0") { return {RunMode::Fast, stop, target}; }

// A record of the fast mode's options on phantom 1 unless `options` or
// `phantom` say otherwise.
QByteArray record(const QString& mode, const QString& estimator, double speed, const QString& finish,
                  const QString& extra = {}, const QString& options = R"("reference":"quadrature","primary":"auto")",
                  int phantom = 1) {
  return QStringLiteral(R"({"record_version":2,"mode":"%1","estimator":"%2","histories_per_second":%3,)"
                        R"("finish":"%4","histories":{"requested":1e8,"run":2000000},"options":{%6},)"
                        R"("conditions":{"phantom_code":%7}%5})")
      .arg(mode, estimator, QString::number(speed, 'g', 17), finish, extra, options, QString::number(phantom))
      .toUtf8();
}

void write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class RunChoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void engineArgumentsFollowTheChoice_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("stop");
    QTest::addColumn<double>("target");
    QTest::addColumn<QStringList>("arguments");
    const QStringList parallel = {"--yes", "--threads", "0", "--reference", "quadrature", "--primary", "auto"};
    // The exact mode's start stays the bare name, whatever the fast mode's entries.
    QTest::newRow("exact") << int(RunMode::Exact) << int(FastStop::TargetUncertainty) << 1.0 << QStringList{};
    QTest::newRow("fast, history count") << int(RunMode::Fast) << int(FastStop::HistoryCount) << 1.0 << parallel;
    QTest::newRow("fast, target 1 %") << int(RunMode::Fast) << int(FastStop::TargetUncertainty) << 1.0
                                      << parallel + QStringList{"--target-uncertainty", "1"};
    QTest::newRow("fast, target 0.25 %") << int(RunMode::Fast) << int(FastStop::TargetUncertainty) << 0.25
                                         << parallel + QStringList{"--target-uncertainty", "0.25"};
    QTest::newRow("fast, target 0.1 % (no binary rounding shown)")
        << int(RunMode::Fast) << int(FastStop::TargetUncertainty) << 0.1
        << parallel + QStringList{"--target-uncertainty", "0.1"};
  }

  void engineArgumentsFollowTheChoice() {
    QFETCH(int, mode);
    QFETCH(int, stop);
    QFETCH(double, target);
    QFETCH(QStringList, arguments);
    QCOMPARE(engineArguments({RunMode(mode), FastStop(stop), "x"}, target), arguments);
  }

  void targetMustBeAPositiveNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("target");
    QTest::newRow("1") << "1" << std::optional(1.0);
    QTest::newRow("blanks around") << " 0.5 " << std::optional(0.5);
    QTest::newRow("exponent") << "2e-1" << std::optional(0.2);
    QTest::newRow("zero") << "0" << std::optional<double>();
    QTest::newRow("negative") << "-1" << std::optional<double>();
    QTest::newRow("empty") << "" << std::optional<double>();
    QTest::newRow("trailing text") << "1%" << std::optional<double>();
    QTest::newRow("comma decimal") << "0,5" << std::optional<double>();
    QTest::newRow("nan") << "nan" << std::optional<double>();
    QTest::newRow("inf") << "inf" << std::optional<double>();
    QTest::newRow("too large") << "1e999" << std::optional<double>();
  }

  void targetMustBeAPositiveNumber() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, target);
    QCOMPARE(targetPercent(text), target);
  }

  void choiceSurvivesTheSettingsFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("target");
    QTest::newRow("exact, target kept") << int(RunMode::Exact) << int(FastStop::TargetUncertainty) << "0.8";
    QTest::newRow("fast, count") << int(RunMode::Fast) << int(FastStop::HistoryCount) << "1.0";
    QTest::newRow("fast, target") << int(RunMode::Fast) << int(FastStop::TargetUncertainty) << "2.5";
  }

  void choiceSurvivesTheSettingsFile() {
    QFETCH(int, mode);
    QFETCH(int, stop);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const RunChoice choice{RunMode(mode), FastStop(stop), target};
    {
      QSettings settings(dir.filePath("v.ini"), QSettings::IniFormat);
      saveRunChoice(settings, choice);
    }
    QSettings settings(dir.filePath("v.ini"), QSettings::IniFormat);
    QCOMPARE(loadRunChoice(settings), choice);
  }

  void unknownSettingsGiveTheDefaults() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("v.ini"), QSettings::IniFormat);
    QCOMPARE(loadRunChoice(settings), RunChoice{});
    settings.setValue("run/mode", "turbo");
    settings.setValue("run/stop", 3);
    settings.setValue("run/targetPercent", "-2");
    QCOMPARE(loadRunChoice(settings), RunChoice{});
  }

  void speedComesFromParallelRecordsOfTheEstimator_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("speed");    // 0: not used
    QTest::addColumn<double>("reached");  // 0: none
    QTest::newRow("parallel track-length") << record("parallel", "track-length", 5e5, "x") << 5e5 << 0.0;
    QTest::newRow("reached target") << record("parallel", "track-length", 5e5, "x",
                                              R"(,"target_uncertainty":{"percent":1,"reached":0.97})")
                                    << 5e5 << 0.97;
    QTest::newRow("exact run") << record("exact", "analog", 5e5, "x") << 0.0 << 0.0;
    QTest::newRow("other estimator") << record("parallel", "analog", 5e5, "x") << 0.0 << 0.0;
    QTest::newRow("other phantom") << record("parallel", "track-length", 5e5, "x", {},
                                             R"("reference":"quadrature","primary":"auto")", 4)
                                   << 0.0 << 0.0;
    QTest::newRow("tallied reference") << record("parallel", "track-length", 5e5, "x", {},
                                                 R"("reference":"tally","primary":"auto")")
                                       << 0.0 << 0.0;
    QTest::newRow("sampled primary") << record("parallel", "track-length", 5e5, "x", {},
                                               R"("reference":"quadrature","primary":"histories")")
                                     << 0.0 << 0.0;
    QTest::newRow("described phantom") << record("parallel", "track-length", 5e5, "x", {},
                                                 R"("reference":"quadrature","primary":"auto","phantom":"w.json")")
                                       << 0.0 << 0.0;
    QTest::newRow("no speed measured") << record("parallel", "track-length", 0, "x") << 0.0 << 0.0;
    QTest::newRow("not JSON") << QByteArray("{\"mode\":") << 0.0 << 0.0;
    QTest::newRow("not an object") << QByteArray("[1]") << 0.0 << 0.0;
  }

  void speedComesFromParallelRecordsOfTheEstimator() {
    QFETCH(QByteArray, text);
    QFETCH(double, speed);
    QFETCH(double, reached);
    const std::optional<MeasuredSpeed> measured = speedOfRecord(text, fastRunKind(1));
    QCOMPARE(measured.has_value(), speed > 0);
    if (!measured) return;
    QCOMPARE(measured->historiesPerSecond, speed);
    QCOMPARE(measured->reachedPercent.value_or(0), reached);
  }

  void latestSuitableRecordIsUsed() {
    QTemporaryDir dir;
    QVERIFY(!latestSpeed(dir.path(), fastRunKind(1)));
    write(dir, "old.run.json", record("parallel", "track-length", 1e5, "2026-01-01T00:00:00Z"));
    write(dir, "new.run.json", record("parallel", "track-length", 3e5, "2026-06-01T00:00:00Z"));
    // Newer, but of no use for a parallel track-length estimate.
    write(dir, "exact.run.json", record("exact", "analog", 9e5, "2026-12-01T00:00:00Z"));
    write(dir, "analog.run.json", record("parallel", "analog", 9e5, "2026-12-01T00:00:00Z"));
    write(dir, "broken.run.json", "{");
    write(dir, "other.json", record("parallel", "track-length", 9e5, "2026-12-01T00:00:00Z"));
    write(dir, "child.run.json",
          record("parallel", "track-length", 9e5, "2026-12-01T00:00:00Z", {},
                 R"("reference":"quadrature","primary":"auto")", 4));
    const std::optional<MeasuredSpeed> latest = latestSpeed(dir.path(), fastRunKind(1));
    QVERIFY(latest);
    QCOMPARE(latest->file, QString("new.run.json"));
    QCOMPARE(latest->historiesPerSecond, 3e5);
  }

  void durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("below a second") << 0.2 << "約 1 秒";
    QTest::newRow("seconds, rounded up") << 40.2 << "約 41 秒";
    QTest::newRow("minutes") << 150.0 << "約 3 分";
    QTest::newRow("hours") << 2.0 * 3600 + 5 * 60 << "約 2 時間 5 分";
  }

  void durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
  }

  void fastNoticeEstimatesFromTheMeasuredSpeed_data() {
    QTest::addColumn<int>("stop");
    QTest::addColumn<double>("historyCount");
    QTest::addColumn<QByteArray>("recordText");  // empty: no record
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("doesNotSay");
    const QByteArray plain = record("parallel", "track-length", 1e6, "x");
    // 2e6 histories reached 2 %: 1 % needs four times as many, 8e6.
    const QByteArray reached =
        record("parallel", "track-length", 1e6, "x", R"(,"target_uncertainty":{"percent":2,"reached":2})");
    QTest::newRow("count, measured") << int(FastStop::HistoryCount) << 1e8 << plain
                                     << QStringList{"1.000E+08", "約 2 分", "1.00E+06"} << QStringList{"目標"};
    QTest::newRow("count, nothing measured")
        << int(FastStop::HistoryCount) << 1e8 << QByteArray() << QStringList{"まだありません"} << QStringList{"約"};
    QTest::newRow("target, measured with a reached uncertainty")
        << int(FastStop::TargetUncertainty) << 1e8 << reached
        << QStringList{"目標不確かさ 1 %", "8.000E+06", "約 8 秒", "約 2 分"} << QStringList{};
    QTest::newRow("target beyond the ceiling: the ceiling's time")
        << int(FastStop::TargetUncertainty) << 4e6 << reached << QStringList{"4.000E+06", "約 4 秒"}
        << QStringList{"8.000E+06"};
    QTest::newRow("target, speed only") << int(FastStop::TargetUncertainty) << 1e8 << plain
                                        << QStringList{"目標不確かさ 1 %", "照射光子数まで計算すると 約 2 分"}
                                        << QStringList{"必要なヒストリー数"};
    QTest::newRow("target, nothing measured")
        << int(FastStop::TargetUncertainty) << 1e8 << QByteArray()
        << QStringList{"目標不確かさ 1 %", "1.000E+08", "まだありません"} << QStringList{"約"};
  }

  void fastNoticeEstimatesFromTheMeasuredSpeed() {
    QFETCH(int, stop);
    QFETCH(double, historyCount);
    QFETCH(QByteArray, recordText);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);
    std::optional<MeasuredSpeed> speed;
    if (!recordText.isEmpty()) {
      speed = speedOfRecord(recordText, fastRunKind(1));
      QVERIFY(speed);
      speed->file = "last.run.json";
    }
    const QString text = fastRunNotice(fast(FastStop(stop)), 1.0, historyCount, speed);
    for (const QString& part : says) QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
    for (const QString& part : doesNotSay) QVERIFY2(!text.contains(part), qPrintable(part + " in: " + text));
  }
};

QTEST_APPLESS_MAIN(RunChoiceTest)
#include "run_choice_test.moc"
