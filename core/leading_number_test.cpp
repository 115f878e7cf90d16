#include "leading_number.h"

#include <QTest>
#include <cmath>
#include <limits>

class LeadingNumberTest : public QObject {
  Q_OBJECT

 private slots:
  void reads_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
      const char* name;
      const char* text;
      double expected;
    };
    const Case cases[] = {
        {"no number", "abc", 0},
        {"empty", "", 0},
        {"unit after number", "12cm", 12},
        {"blank between digits", "1 0", 10},
        {"tab and line feed between digits", "1\t0\n0", 100},
        {"leading blanks and sign", "  -3.5", -3.5},
        {"blank after sign", "- 5", -5},
        {"plus sign", "+2", 2},
        {"exponent E", "1.5E2", 150},
        {"exponent D", "1.5D2", 150},
        {"lower-case exponent with sign", "1.5d-2", 0.015},
        {"blanks inside exponent", "1 e 2", 100},
        {"exponent without digits", "2e", 2},
        {"exponent sign without digits", "2e+", 2},
        {"second point ends the number", "1.2.3", 1.2},
        {"leading point", ".5", 0.5},
        {"signed leading point", "-.5", -0.5},
        {"lone point", ".", 0},
        {"lone sign", "-", 0},
        {"carriage return is not skipped", "\r5", 0},
        {"comma is not a decimal point", "0,25", 0},
        {"full-width digits are no digits", "\xef\xbc\x91\xef\xbc\x92", 0},
        {"trailing blank", "5 ", 5},
        {"density", "0.25", 0.25},
        {"width just below limit", "9.99", 9.99},
        {"overflow", "1e400", inf},
        {"negative overflow", "-1e400", -inf},
        {"underflow", "1e-400", 0},
    };
    for (const Case& c : cases) QTest::newRow(c.name) << QByteArray(c.text) << c.expected;

    // Out of range is decided by the size of the value, not by the sign of
    // its exponent: many digits can outweigh the exponent either way.
    const QByteArray zeros(400, '0');
    QTest::newRow("too large, negative exponent") << "1" + zeros + "e-10" << inf;
    QTest::newRow("too large, negative, negative exponent") << "-1" + zeros + "D-5" << -inf;
    QTest::newRow("too large, no exponent") << "1" + zeros << inf;
    QTest::newRow("too small, no exponent") << "0." + zeros + "1" << 0.0;
    QTest::newRow("too small, positive exponent") << "." + zeros + "1e+5" << 0.0;
    QTest::newRow("too small, negative") << "-0." + zeros + "1E2" << 0.0;
    QTest::newRow("in range, many digits, negative exponent") << "1" + zeros + "e-390" << 1e10;
    QTest::newRow("in range, many fraction zeros, positive exponent") << "0." + zeros + "15e401" << 1.5;
  }

  void reads() {
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QCOMPARE(veltaro::leadingNumber(std::string_view(text.constData(), static_cast<size_t>(text.size()))), expected);
  }
};

QTEST_APPLESS_MAIN(LeadingNumberTest)
#include "leading_number_test.moc"
