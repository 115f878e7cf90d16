/*
 * Qt Test cases for the spectrum reader. spectrumText writes a well-formed table whose every value
 * is known from its direction and bin, and expectRegularValues checks those values after parsing.
 * The data-driven tests vary separators, line ends and blanks, and check that each broken variant
 * is refused with a message containing a given text. Further cases cover number notation, the
 * comment line, fields past the last row, values kept beyond N, unreadable paths, and a sample
 * file from testdata.
 */
#include "halvit_file.h"

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

using namespace veltaro;

namespace {

// A spectrum file's text for directions 0..n: distance i, second value 10 i,
// path 2 + i mm, fluence j + 1000 i in bin j (energy column 0.5 j). `separator`
// goes between the numbers of one group, `lineEnd` ends each group.
std::string spectrumText(int n, const std::string& separator, const std::string& lineEnd,
                         const std::string& comment = "comment") {
  std::ostringstream out;
  // Each heading is a quoted field holding a comma, and it must be skipped as a single field.
  out << comment << "\r\n" << n << lineEnd << "\"Distance, cm\"";
  for (int i = 0; i <= n; ++i) out << separator << i;
  out << lineEnd << "second";
  for (int i = 0; i <= n; ++i) out << separator << 10 * i;
  out << lineEnd << "Al";
  for (int i = 0; i <= n; ++i) out << separator << 2 + i;
  out << lineEnd;
  for (int j = 1; j <= kEnergyBins; ++j) {
    out << 0.5 * j;
    for (int i = 0; i <= n; ++i) out << separator << j + 1000 * i;
    out << lineEnd;
  }
  return out.str();
}

void expectRegularValues(const SpectrumData& data, int n) {
  QCOMPARE(data.LastDirection, n);
  for (int i = 0; i <= n; ++i) {
    QCOMPARE(data.Distance[i], double(i));
    QCOMPARE(data.SecondValue[i], 10.0 * i);
    QCOMPARE(data.AlThickness[i], 2.0 + i);
    QCOMPARE(data.Fluence[i][1], 1.0 + 1000 * i);
    QCOMPARE(data.Fluence[i][300], 300.0 + 1000 * i);
  }
  // Direction 0's fluence in bin j is j, so its largest value is 300, in bin 300.
  QCOMPARE(data.CentreMax, 300.0);
}

}  // namespace

class SpectrumDataTest : public QObject {
  Q_OBJECT

 private slots:
  void readsWhereverTheLinesBreak_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("rows, CR LF") << 20 << QByteArray::fromStdString(spectrumText(20, ",", "\r\n"));
    QTest::newRow("rows, LF only") << 3 << QByteArray::fromStdString(spectrumText(3, ",", "\n"));
    // With the separator set to a line end, every value sits on its own line. With the line end
    // set to a comma, everything after the comment shares one line.
    QTest::newRow("one value a line") << 4 << QByteArray::fromStdString(spectrumText(4, "\r\n", "\r\n"));
    QTest::newRow("everything on one line") << 2 << QByteArray::fromStdString(spectrumText(2, ",", ","));
    QTest::newRow("leading blanks") << 2 << QByteArray::fromStdString(spectrumText(2, ",   ", "\r\n"));
    QTest::newRow("trailing comma before line end") << 2 << QByteArray::fromStdString(spectrumText(2, ",", ",\r\n"));
    QTest::newRow("one direction") << 0 << QByteArray::fromStdString(spectrumText(0, ",", "\r\n"));
    QTest::newRow("largest file") << 25 << QByteArray::fromStdString(spectrumText(25, ",", "\r\n"));
  }

  void readsWhereverTheLinesBreak() {
    QFETCH(int, n);
    QFETCH(QByteArray, text);
    SpectrumData data;
    SpectrumProblem problem = parseSpectrum(text.toStdString(), data);
    QVERIFY2(problem.ok(), problem.text.c_str());
    expectRegularValues(data, n);
    QCOMPARE(data.CommentLine, std::string("comment"));
  }

  void numbersInEveryNotation() {
    std::string text = "c\r\n1,x,+1.5, 2.5e0 ,y,\"3\",4,z,1D1,2d-1\r\n";
    // Trace: N 1; x skipped; Distance +1.5 and trimmed 2.5e0; y skipped; SecondValue "3" and 4; z
    // skipped; AlThickness 1D1 = 10 and 2d-1 = 0.2. Each row then gives energy 9 (ignored), 0.5
    // for direction 0 and -100 for direction 1. A negative fluence is accepted, since only the
    // centre maximum must be above 0.
    for (int j = 1; j <= kEnergyBins; ++j) text += "9,0.5,-1E2\r\n";
    SpectrumData data;
    SpectrumProblem problem = parseSpectrum(text, data);
    QVERIFY2(problem.ok(), problem.text.c_str());
    QCOMPARE(data.Distance[0], 1.5);
    QCOMPARE(data.Distance[1], 2.5);
    QCOMPARE(data.SecondValue[0], 3.0);
    QCOMPARE(data.AlThickness[0], 10.0);
    QCOMPARE(data.AlThickness[1], 0.2);
    QCOMPARE(data.Fluence[0][7], 0.5);
    QCOMPARE(data.Fluence[1][7], -100.0);
  }

  void commentLineIsKeptWhole() {
    // The comment holds quotes, commas and non-ASCII UTF-8 bytes, all kept as written; the leading
    // byte-order mark is not.
    std::string comment = "\"120 kV, 3 mmAl\", filter, \xE6\xB8\xAC\xE5\xAE\x9A";
    SpectrumData data;
    QVERIFY(parseSpectrum("\xEF\xBB\xBF" + spectrumText(0, ",", "\r\n", comment), data).ok());
    QCOMPARE(data.CommentLine, comment);
    QCOMPARE(firstLine("\xEF\xBB\xBF" + comment + "\r\nrest"), comment);
    QCOMPARE(firstLine("only line"), std::string("only line"));
  }

  void energiesInTheFileAreIgnoredAndTheRestIsNotRead() {
    // N 0, then heading d, distance 1, heading s, second value 2, heading a and path 3. Every
    // row's energy is 999, yet bin j still gets fluence j.
    std::string text = "c\r\n0,d,1,s,2,a,3\r\n";
    for (int j = 1; j <= kEnergyBins; ++j) text += "999," + std::to_string(j) + "\r\n";
    text += "this is not read,,,\r\n";
    SpectrumData data;
    QVERIFY(parseSpectrum(text, data).ok());
    QCOMPARE(data.Fluence[0][1], 1.0);
    QCOMPARE(data.Fluence[0][300], 300.0);
  }

  void keepsValuesOfDirectionsBeyondN() {
    SpectrumData data;
    QVERIFY(parseSpectrum(spectrumText(5, ",", "\r\n"), data).ok());
    // The second file sets only directions 0 and 1. Direction 5 keeps 5 and 2 + 5000 from the
    // first.
    QVERIFY(parseSpectrum(spectrumText(1, ",", "\r\n"), data).ok());
    QCOMPARE(data.LastDirection, 1);
    QCOMPARE(data.Distance[5], 5.0);
    QCOMPARE(data.Fluence[5][2], 5002.0);
  }

  void refusesBrokenFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("mentions");
    auto replaceFirst = [](std::string s, const std::string& from, const std::string& to) {
      // Replaces only the first match, which must exist in the text.
      return QByteArray::fromStdString(s.replace(s.find(from), from.size(), to));
    };
    std::string good = spectrumText(2, ",", "\r\n");
    QTest::newRow("N above 25") << replaceFirst(spectrumText(25, ",", "\r\n"), "\r\n25\r\n", "\r\n26\r\n") << "26";
    QTest::newRow("N below 0") << replaceFirst(good, "\r\n2\r\n", "\r\n-1\r\n") << "-1";
    QTest::newRow("N not whole") << replaceFirst(good, "\r\n2\r\n", "\r\n1.5\r\n") << "1.5";
    QTest::newRow("N is text") << replaceFirst(good, "\r\n2\r\n", "\r\nmany\r\n") << "many";
    // The first ",1," is direction 1's distance; the quoted heading before it holds ", cm", not
    // ",1,".
    QTest::newRow("text for a distance") << replaceFirst(good, ",1,", ",one,") << "one";
    QTest::newRow("number with a unit") << replaceFirst(good, ",1,", ",1cm,") << "1cm";
    QTest::newRow("infinity is no number") << replaceFirst(good, ",1,", ",inf,") << "inf";
    // Row 300 of good reads 150,300,1300,2300, so this spoils direction 0's fluence in the last
    // row.
    QTest::newRow("text for a fluence") << replaceFirst(good, "150,300,", "150,x300,")
                                        << QString::fromUtf8("エネルギー行 300");
    // Dropping 10 bytes leaves the last row as "150,300,1". Direction 1 reads as 1, and direction
    // 2's fluence is missing.
    QTest::newRow("file ends early") << QByteArray::fromStdString(good.substr(0, good.size() - 10))
                                     << QString::fromUtf8("途中で終わって");
    QTest::newRow("comment only") << QByteArray("comment\r\n") << QString::fromUtf8("方向の数");
    // Without a line end there are no fields, so N is reported missing.
    QTest::newRow("empty file") << QByteArray() << QString::fromUtf8("方向の数");
    std::string flat = "c\r\n0,d,1,s,2,a,3\r\n";
    for (int j = 1; j <= kEnergyBins; ++j) flat += "1,0\r\n";
    QTest::newRow("centre spectrum all zero") << QByteArray::fromStdString(flat) << QString::fromUtf8("最大値が 0");
  }

  void refusesBrokenFiles() {
    QFETCH(QByteArray, text);
    QFETCH(QString, mentions);
    SpectrumData data;
    // Reads a valid file first, so the check below can show that a refusal keeps it.
    QVERIFY(parseSpectrum(spectrumText(3, ",", "\r\n"), data).ok());
    SpectrumProblem problem = parseSpectrum(text.toStdString(), data);
    QVERIFY(!problem.ok());
    QVERIFY2(QString::fromStdString(problem.text).contains(mentions), problem.text.c_str());
    // The previous reading stays as it was.
    expectRegularValues(data, 3);
  }

  void refusesFilesThatCannotBeRead() {
    QTemporaryDir dir;
    SpectrumData data;
    QVERIFY(!readSpectrumFile((dir.path() + "/missing.csv").toStdString(), data).ok());
    // A directory has no file size, so it is refused like a missing file.
    QVERIFY(!readSpectrumFile(dir.path().toStdString(), data).ok());
    std::string line;
    QVERIFY(!readFirstLine((dir.path() + "/missing.csv").toStdString(), line));
  }

  void readsTheSampleFile() {
    SpectrumData data;
    const QString path = QFINDTESTDATA("testdata/sample21.csv");
    SpectrumProblem problem = readSpectrumFile(path.toStdString(), data);
    QVERIFY2(problem.ok(), problem.text.c_str());
    QCOMPARE(data.LastDirection, 20);
    QCOMPARE(data.Distance[20], 20.0);
    QCOMPARE(data.AlThickness[0], 3.0);
    QVERIFY(data.CentreMax > 0);
    std::string line;
    QVERIFY(readFirstLine(path.toStdString(), line));
    QCOMPARE(line, data.CommentLine);
  }
};

// The tests need no application object. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_APPLESS_MAIN(SpectrumDataTest)
#include "halvit_file_test.moc"
