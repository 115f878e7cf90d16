#include "ui_fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

using veltaro::twipsRect;
using veltaro::twipsToPixels;
using veltaro::uiFont;

class UiFontsTest : public QObject {
  Q_OBJECT

 private slots:
  void twipsBecomePixels() {
    QCOMPARE(twipsToPixels(12525), 835);
    QCOMPARE(twipsToPixels(7095), 473);
    QCOMPARE(twipsToPixels(30), 2);
    QCOMPARE(twipsToPixels(8950), 597);  // 596.67 rounds up
    QCOMPARE(twipsToPixels(7), 0);
    QCOMPARE(twipsToPixels(8), 1);
    QCOMPARE(twipsRect(4080, 720, 6255, 5415), QRect(272, 48, 417, 361));
  }

  void designFacesMapToInstalledFaces_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::newRow("Meiryo") << QString::fromUtf8("メイリオ") << 18.0 << "Noto Sans CJK JP" << 24;
    QTest::newRow("rounded Gothic") << QString::fromUtf8("HG丸ｺﾞｼｯｸM-PRO") << 15.75 << "Noto Sans CJK JP" << 21;
    QTest::newRow("MS P Gothic") << QString::fromUtf8("ＭＳ Ｐゴシック") << 12.0 << "Noto Sans CJK JP" << 16;
    QTest::newRow("Times New Roman") << "Times New Roman" << 27.75 << "Liberation Serif" << 37;
    QTest::newRow("Times small") << "Times New Roman" << 14.25 << "Liberation Serif" << 19;
  }

  void designFacesMapToInstalledFaces() {
    QFETCH(QString, design);
    QFETCH(double, points);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFont font = uiFont(design, points, false, true);
    QCOMPARE(font.pixelSize(), pixels);
    QVERIFY(font.italic());
    QCOMPARE(QFontInfo(font).family(), family);
  }

  void japaneseFaceHasTheGlyphs() {
    QFontMetrics metrics(uiFont(QString::fromUtf8("メイリオ"), 18));
    for (QChar c : QString::fromUtf8("線量分布計算胸部ファントム①Ｘ"))
      QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
  }
};

QTEST_MAIN(UiFontsTest)
#include "ui_fonts_test.moc"
