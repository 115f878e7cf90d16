#include "picture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <numbers>

using veltaro::Picture;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// A picture whose client area is `width` x `height` pixels.
void sizeClient(Picture& picture, int width, int height) {
  picture.resize(width + 2 * picture.borderWidth(), height + 2 * picture.borderWidth());
}

QColor at(const Picture& picture, int px, int py) { return picture.image().pixelColor(px, py); }

}  // namespace

class PictureTest : public QObject {
  Q_OBJECT

 private slots:
  void mapsUserCoordinatesToPixels_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRectF>("scale");  // left, top, right - left, bottom - top
    QTest::addColumn<QPointF>("user");
    QTest::addColumn<QPoint>("pixel");
    const QSize axial(405, 357);
    const QRectF axialScale(-203, -178, 405, 357);
    QTest::newRow("axial centre") << axial << axialScale << QPointF(0, 0) << QPoint(203, 178);
    QTest::newRow("axial corner") << axial << axialScale << QPointF(-203, -178) << QPoint(0, 0);
    QTest::newRow("axial last cell") << axial << axialScale << QPointF(160, 110) << QPoint(363, 288);
    QTest::newRow("axial mirrored cell") << axial << axialScale << QPointF(-160, -110) << QPoint(43, 68);
    QTest::newRow("float error stays on pixel") << axial << axialScale << QPointF(0.9999999, 1e-9) << QPoint(204, 178);
    const QRectF profileScale(-203, 220, 405, -253);  // y grows upward
    QTest::newRow("upward zero") << QSize(405, 253) << profileScale << QPointF(0, 0) << QPoint(203, 220);
    QTest::newRow("upward 100 %") << QSize(405, 253) << profileScale << QPointF(0, 200) << QPoint(203, 20);
    // 6195 x 5355 twips inside the border, logical 6000 x 2500.
    const QRectF spectrumScale(0, 0, 6000, 2500);
    QTest::newRow("spectrum origin") << QSize(413, 357) << spectrumScale << QPointF(1000, 2100) << QPoint(69, 300);
    QTest::newRow("spectrum top right") << QSize(413, 357) << spectrumScale << QPointF(5500, 100) << QPoint(379, 14);
    const QRectF directionScale(-1.8, 82, 22, -90);
    QTest::newRow("direction origin") << QSize(325, 357) << directionScale << QPointF(0, 0) << QPoint(27, 325);
    QTest::newRow("direction top right") << QSize(325, 357) << directionScale << QPointF(20, 80) << QPoint(322, 8);
  }

  void mapsUserCoordinatesToPixels() {
    QFETCH(QSize, client);
    QFETCH(QRectF, scale);
    QFETCH(QPointF, user);
    QFETCH(QPoint, pixel);
    Picture picture;
    sizeClient(picture, client.width(), client.height());
    picture.setScale(scale.left(), scale.top(), scale.right(), scale.bottom());
    QCOMPARE(picture.image().size(), client);
    QCOMPARE(picture.toPixel(user.x(), user.y()), pixel);
    // toUser inverts the mapping at the pixel's corner.
    QPointF back = picture.toUser(picture.toPixel(user.x(), user.y()).x(), picture.toPixel(user.x(), user.y()).y());
    QCOMPARE(picture.toPixel(back.x(), back.y()), pixel);
  }

  void unscaledPictureCountsPixels() {
    Picture picture;
    sizeClient(picture, 50, 40);
    QCOMPARE(picture.toPixel(7, 9), QPoint(7, 9));
    QCOMPARE(picture.toUser(7, 9), QPointF(7, 9));
  }

  void psetAndSetPixelColourOnePixel() {
    Picture picture;
    sizeClient(picture, 405, 357);
    picture.setScale(-203, -178, 202, 179);
    picture.clear();
    picture.pset(160, -110, kRed);
    QCOMPARE(at(picture, 363, 68), kRed);
    QCOMPARE(at(picture, 362, 68), kWhite);
    QCOMPARE(at(picture, 364, 68), kWhite);
    QCOMPARE(picture.pen(), QPointF(160, -110));
    picture.setPixel(-160, 110, kBlue.rgb());
    QCOMPARE(at(picture, 43, 288), kBlue);
    QCOMPARE(picture.pen(), QPointF(160, -110));
    // Outside the area: ignored.
    picture.setPixel(500, 500, kBlue.rgb());
    picture.pset(-500, 0, kBlue);
  }

  void widePsetMarksMoreThanOnePixel() {
    Picture picture;
    sizeClient(picture, 20, 20);
    picture.clear();
    picture.setLineWidth(2);
    picture.pset(10, 10, kRed);
    int red = 0;
    for (int y = 8; y <= 12; ++y)
      for (int x = 8; x <= 12; ++x) red += at(picture, x, y) == kRed;
    QVERIFY2(red >= 2, "a 2-pixel point covers more than one pixel");
  }

  void lineIncludesBothEndsAndMovesPen() {
    Picture picture;
    sizeClient(picture, 40, 30);
    picture.clear();
    picture.line(5, 10, 20, 10, kRed);
    for (int x = 5; x <= 20; ++x) QCOMPARE(at(picture, x, 10), kRed);
    QCOMPARE(at(picture, 4, 10), kWhite);
    QCOMPARE(at(picture, 21, 10), kWhite);
    QCOMPARE(at(picture, 12, 9), kWhite);
    QCOMPARE(at(picture, 12, 11), kWhite);
    QCOMPARE(picture.pen(), QPointF(20, 10));
    picture.lineTo(20, 25, kBlue);
    for (int y = 11; y <= 25; ++y) QCOMPARE(at(picture, 20, y), kBlue);
    QCOMPARE(picture.pen(), QPointF(20, 25));
    picture.moveTo(0, 0);
    picture.lineTo(0, 0, kBlue);
    QCOMPARE(at(picture, 0, 0), kBlue);
  }

  void lineWidthTwoIsTwoPixelsThick() {
    Picture picture;
    sizeClient(picture, 40, 30);
    picture.clear();
    picture.setLineWidth(2);
    picture.line(5, 10, 30, 10, kRed);
    int thickness = 0;
    for (int y = 5; y <= 15; ++y) thickness += at(picture, 15, y) == kRed;
    QCOMPARE(thickness, 2);
  }

  void rectangleOutlineAndFill() {
    Picture picture;
    sizeClient(picture, 40, 30);
    picture.setScale(0, 30, 40, 0);  // y upward
    picture.clear();
    picture.rectangle(5, 5, 20, 15, kRed);
    QPoint a = picture.toPixel(5, 5);
    QPoint b = picture.toPixel(20, 15);
    for (QPoint corner : {a, b, QPoint(a.x(), b.y()), QPoint(b.x(), a.y())})
      QCOMPARE(at(picture, corner.x(), corner.y()), kRed);
    QCOMPARE(at(picture, (a.x() + b.x()) / 2, (a.y() + b.y()) / 2), kWhite);
    QCOMPARE(at(picture, b.x() + 1, a.y()), kWhite);

    picture.fillRectangle(25, 5, 30, 10, kBlue);
    QPoint c = picture.toPixel(25, 10);  // top-left on screen
    QPoint d = picture.toPixel(30, 5);
    int blue = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) blue += at(picture, x, y) == kBlue;
    QCOMPARE(blue, (d.x() - c.x() + 1) * (d.y() - c.y() + 1));
    QCOMPARE(at(picture, c.x(), c.y()), kBlue);
    QCOMPARE(at(picture, d.x(), d.y()), kBlue);
  }

  void circleRadiusIsInHorizontalUnits() {
    Picture picture;
    sizeClient(picture, 100, 100);
    picture.setScale(0, 0, 50, 100);  // 2 pixels a unit across, 1 down
    picture.clear();
    picture.circle(25, 50, 10, kRed);  // centre pixel (50, 50), radius 20 pixels
    QCOMPARE(picture.pen(), QPointF(25, 50));
    QCOMPARE(at(picture, 50, 50), kWhite);
    auto redNear = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (at(picture, x + dx, y + dy) == kRed) return true;
      return false;
    };
    QVERIFY(redNear(70, 50));
    QVERIFY(redNear(30, 50));
    QVERIFY(redNear(50, 30));
    QVERIFY(redNear(50, 70));
    QVERIFY(!redNear(50, 40));
    QVERIFY(!redNear(50, 60));
  }

  void arcRunsCounterClockwiseOnScreen() {
    for (bool upward : {false, true}) {
      Picture picture;
      sizeClient(picture, 100, 100);
      if (upward)
        picture.setScale(-50, 50, 50, -50);
      else
        picture.setScale(-50, -50, 50, 50);
      picture.clear();
      picture.arc(0, 0, 30, 0.0, 0.5 * 3.14159, kRed);  // right to top, on screen
      auto redNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (at(picture, x + dx, y + dy) == kRed) return true;
        return false;
      };
      QVERIFY(redNear(80, 50));  // right
      QVERIFY(redNear(50, 20));  // top on screen
      QVERIFY(redNear(71, 29));  // 45 degrees up-right
      QVERIFY(!redNear(20, 50));
      QVERIFY(!redNear(50, 80));
      QVERIFY(!redNear(71, 71));
    }
  }

  void printPlacesTextBelowAndRightOfPen() {
    Picture picture;
    sizeClient(picture, 200, 100);
    picture.setScale(0, 0, 200, 100);
    picture.setTextFont(QFont("Liberation Serif", 14));
    picture.clear();
    picture.moveTo(50, 20);
    picture.print("HH");
    double lineHeight = picture.textHeight();
    QVERIFY(lineHeight > 10 && lineHeight < 40);
    QCOMPARE(picture.pen(), QPointF(0, 20 + lineHeight));
    int dark = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (at(picture, x, y) == kWhite) continue;
        ++dark;
        QVERIFY2(x >= 50 && y >= 20 && y < 20 + lineHeight, "text outside its line");
      }
    }
    QVERIFY(dark > 0);
    picture.moveTo(10, 60);
    picture.print("AB", false);
    QCOMPARE(picture.pen(), QPointF(10 + picture.textWidth("AB"), 60));
  }

  void printMovesDownOnUpwardScale() {
    Picture picture;
    sizeClient(picture, 100, 100);
    picture.setScale(0, 100, 100, 0);
    picture.clear();
    picture.moveTo(10, 90);
    picture.print("x");
    QVERIFY(picture.pen().y() < 90);
    QCOMPARE(picture.pen().x(), 0.0);
  }

  void clearFillsBackgroundAndResetsPen() {
    Picture picture;
    sizeClient(picture, 30, 30);
    picture.setScale(-10, 5, 20, -25);
    picture.setBackground(QColor(255, 255, 192));
    picture.pset(0, 0, kRed);
    picture.clear();
    QCOMPARE(at(picture, 10, 5), QColor(255, 255, 192));
    QCOMPARE(picture.pen(), QPointF(-10, 5));
  }

  void overlaysStayOutOfTheRetainedImage() {
    Picture picture;
    sizeClient(picture, 50, 50);
    picture.setScale(-25, -25, 25, 25);
    picture.clear();
    int cross = picture.addOverlayLine({QLineF(-20, 5, 20, 5), Picture::Units::User, kBlue, 1, true});
    int fixed = picture.addOverlayLine({QLineF(0, 40, 49, 40), Picture::Units::Pixels, Qt::black, 1, false});
    QCOMPARE(at(picture, 25, 30), kWhite);
    QCOMPARE(picture.composedImage().pixelColor(25, 30), kBlue);
    QCOMPARE(picture.composedImage().pixelColor(10, 40), kWhite);

    picture.setOverlayVisible(fixed, true);
    QCOMPARE(picture.composedImage().pixelColor(10, 40), QColor(Qt::black));
    picture.moveOverlayLine(cross, QLineF(-20, -5, 20, -5));
    QCOMPARE(picture.composedImage().pixelColor(25, 30), kWhite);
    QCOMPARE(picture.composedImage().pixelColor(25, 20), kBlue);
    picture.setOverlayVisible(cross, false);
    QCOMPARE(picture.composedImage().pixelColor(25, 20), kWhite);
    QCOMPARE(picture.overlayCount(), 2);
    QVERIFY(!picture.overlayLine(cross).visible);
  }

  void paintShowsBorderImageAndOverlays() {
    Picture picture;
    sizeClient(picture, 20, 20);
    picture.clear();
    picture.pset(0, 0, kRed);
    picture.addOverlayLine({QLineF(0, 10, 19, 10), Picture::Units::Pixels, kBlue, 1, true});
    QImage shown = picture.grab().toImage();
    QCOMPARE(shown.size(), QSize(24, 24));
    QCOMPARE(shown.pixelColor(2, 2), kRed);
    QCOMPARE(shown.pixelColor(7, 12), kBlue);
    QVERIFY(shown.pixelColor(0, 0).lightness() < shown.pixelColor(23, 23).lightness());
  }

  void everyChangeAfterAPaintIsPaintedAgain() {
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
      }
    } counter;
    Picture picture;
    sizeClient(picture, 40, 40);
    picture.installEventFilter(&counter);
    picture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    QTRY_VERIFY(counter.paints >= 1);
    for (int round = 1; round <= 3; ++round) {
      int before = counter.paints;
      for (int x = 0; x < 40; ++x) picture.setPixel(x, round, kRed.rgb());
      QTRY_VERIFY(counter.paints > before);
    }
  }

  void retainsDrawingWhenResized() {
    Picture picture;
    sizeClient(picture, 20, 20);
    picture.clear();
    picture.pset(3, 4, kRed);
    sizeClient(picture, 30, 30);
    QCOMPARE(picture.image().size(), QSize(30, 30));
    QCOMPARE(at(picture, 3, 4), kRed);
    QCOMPARE(at(picture, 25, 25), kWhite);
  }

  void mouseEventsArriveInUserCoordinates() {
    Picture picture;
    sizeClient(picture, 405, 357);
    picture.setScale(-203, -178, 202, 179);
    QSignalSpy moved(&picture, &Picture::mouseMoved);
    QSignalSpy pressed(&picture, &Picture::mousePressed);
    // Widget position = border + client pixel.
    QPointF widgetPos(2 + 166.4, 2 + 178.0);
    QMouseEvent move(QEvent::MouseMove, widgetPos, widgetPos, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&picture, &move);
    QMouseEvent press(QEvent::MouseButtonPress, widgetPos, widgetPos, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&picture, &press);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toDouble(), -37.0);
    QCOMPARE(moved.at(0).at(1).toDouble(), 0.0);
    QCOMPARE(moved.at(0).at(2).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).toDouble(), -37.0);
    QCOMPARE(pressed.at(0).at(2).value<Qt::MouseButton>(), Qt::RightButton);
  }
};

QTEST_MAIN(PictureTest)
#include "picture_test.moc"
