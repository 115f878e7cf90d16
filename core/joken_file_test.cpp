#include "joken_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TakenConditions defaults(const std::string& resultName) {
  TakenConditions c;
  c.focusDistance = 60;
  c.beamWidthRotation = 40;
  c.beamWidthAxial = 5;
  c.lungDensity = 0.25;
  c.historyCount = 100000000;
  c.resultName = resultName;
  return c;
}

QList<QByteArray> lines(const std::string& bytes) {
  QList<QByteArray> all = QByteArray::fromStdString(bytes).split('\n');
  all.removeLast();  // after the last line end
  return all;
}

}  // namespace

class JokenFileTest : public QObject {
  Q_OBJECT

 private slots:
  void defaultsWithSampleSpectrumAreByteExact() {
    SpectrumData spectrum;
    QVERIFY(readSpectrumFile(QFINDTESTDATA("testdata/sample21.csv").toStdString(), spectrum).ok());
    std::string bytes = formatJoken(1, defaults("sample21.dos3"), "sample21.csv", spectrum);
    QByteArray expected = readAll(QFINDTESTDATA("testdata/joken_sample21.dat"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(QByteArray::fromStdString(bytes), expected);
    QList<QByteArray> all = lines(bytes);
    QCOMPARE(all.size(), 330);
    for (const QByteArray& line : all) QVERIFY(line.endsWith('\r'));
    for (int i = 9; i < 30; ++i) QCOMPARE(all[i].size(), 14 + 1);
    for (int i = 30; i < 330; ++i) QCOMPARE(all[i].size(), 17 + 1);
  }

  void recordsFollowTheirPatterns() {
    SpectrumData spectrum;
    spectrum.LastDirection = 1;
    spectrum.Distance = {2.5, 1000};
    spectrum.AlThickness = {12.3456, 0.5};
    spectrum.Fluence[0][1] = 0;
    spectrum.Fluence[0][2] = 0.00012345;
    spectrum.Fluence[0][300] = 1;
    TakenConditions c = defaults(".dos3");
    c.focusDistance = -10;
    c.beamWidthRotation = 1234;
    c.historyCount = 123456789;
    c.lungDensity = 1.0005;
    QList<QByteArray> all = lines(formatJoken(4, c, "名前.csv", spectrum));
    QCOMPARE(all.size(), 9 + 2 + 300);
    QCOMPARE(all[0], QByteArray(" 4 \r"));
    QCOMPARE(all[1], QByteArray("1.001\r"));
    QCOMPARE(all[2], QByteArray("名前.csv\r"));
    QCOMPARE(all[3], QByteArray(".dos3\r"));
    QCOMPARE(all[4], QByteArray("-010.0\r"));
    QCOMPARE(all[5], QByteArray("1234.0\r"));
    QCOMPARE(all[6], QByteArray("005.0\r"));
    QCOMPARE(all[7], QByteArray("1.235E+08\r"));
    QCOMPARE(all[8], QByteArray("001\r"));
    QCOMPARE(all[9], QByteArray("002.5  01.2346\r"));
    QCOMPARE(all[10], QByteArray("1000.0  00.0500\r"));  // a position this far no longer fits its columns
    QCOMPARE(all[11], QByteArray("0000.5  0.000E+00\r"));
    QCOMPARE(all[12], QByteArray("0001.0  1.235E-04\r"));
    QCOMPARE(all[310], QByteArray("0150.0  1.000E+00\r"));
  }

  void writeReplacesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("joken.dat");
    QVERIFY(writeJokenFile(path.toStdString(), "old conditions\r\n"));
    QVERIFY(writeJokenFile(path.toStdString(), "new\r\n"));
    QCOMPARE(readAll(path), QByteArray("new\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"joken.dat"});
  }

  void failedWriteLeavesNothingBehind() {
    QTemporaryDir dir;
    // A folder where the file should go: the new file cannot take its place.
    const QString blocked = dir.filePath("joken.dat");
    QVERIFY(QDir(dir.path()).mkdir("joken.dat"));
    std::string reason;
    QVERIFY(!writeJokenFile(blocked.toStdString(), "conditions\r\n", &reason));
    QVERIFY(!reason.empty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    const QString nowhere = dir.filePath("no such folder/joken.dat");
    QVERIFY(!writeJokenFile(nowhere.toStdString(), "conditions\r\n"));
    QVERIFY(!QFile::exists(nowhere));
  }
};

QTEST_APPLESS_MAIN(JokenFileTest)
#include "joken_file_test.moc"
