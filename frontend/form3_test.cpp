#include <QTest>

#include "form3.h"

using namespace veltaro;

namespace {

// Share of pixels that are not white: the drawing is there.
double inked(QWidget& widget) {
  QImage image = widget.grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
  return double(n) / (image.width() * image.height());
}

}  // namespace

class Form3Test : public QObject {
  Q_OBJECT

 private slots:
  void showsTheModelAndItsSizes() {
    Form3 form;
    QCOMPARE(form.windowTitle(), QString("Phantom model"));
    QCOMPARE(form.size(), QSize(1050, 482));
    QCOMPARE(form.Label1->text(), QString("胸部モデル および サイズ"));
    QCOMPARE(form.Command1->text(), QString("Close"));
    QCOMPARE(form.Picture1->geometry(), QRect(8, 8, 545, 449));
    QCOMPARE(form.Picture2->geometry(), QRect(568, 80, 473, 337));
    double model = inked(*form.Picture1);
    double table = inked(*form.Picture2);
    QVERIFY2(model > 0.05 && model < 0.8, qPrintable(QString::number(model)));
    QVERIFY2(table > 0.02 && table < 0.8, qPrintable(QString::number(table)));
  }

  void sizeTableHoldsTheFourPhantoms() {
    // c is the full width less the full depth in every row.
    for (const PhantomSize& size : kPhantomSizes) QCOMPARE(size.c, size.a - size.b);
    QCOMPARE(kPhantomSizes[0].d, 9.0);
    QCOMPARE(kPhantomSizes[3].a, 16.0);
    QCOMPARE(QString::fromUtf8(kPhantomSizes[1].name), QString("10 歳児"));
  }

  void closeHidesAndTheWindowComesBack() {
    Form3 form;
    form.show();
    form.Command1->click();
    QVERIFY(!form.isVisible());
    form.show();
    QVERIFY(form.isVisible());
    form.close();
    form.show();
    QVERIFY(form.isVisible());
  }
};

QTEST_MAIN(Form3Test)
#include "form3_test.moc"
