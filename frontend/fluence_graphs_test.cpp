#include "fluence_graphs.h"

#include <QTest>

#include "ui_fonts.h"

using namespace veltaro;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The drawing areas as the conditions window places them.
struct Graphs {
  Picture spectrum, direction;
  Graphs() {
    spectrum.setGeometry(twipsRect(4080, 720, 6255, 5415));
    direction.setGeometry(twipsRect(10440, 720, 4935, 5415));
    setUpSpectrumGraph(spectrum);
    setUpDirectionGraph(direction);
  }
};

bool colourNear(const Picture& p, QPoint centre, const QColor& colour, int reach = 1) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      QPoint q = centre + QPoint(dx, dy);
      if (p.image().rect().contains(q) && p.image().pixelColor(q) == colour) return true;
    }
  return false;
}

int countColour(const Picture& p, const QColor& colour, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += p.image().pixelColor(x, y) == colour;
  return n;
}

}  // namespace

class SpectrumGraphsTest : public QObject {
  Q_OBJECT

 private slots:
  void areasCoverTheirLogicalRanges() {
    Graphs g;
    QCOMPARE(g.spectrum.clientSize(), QSize(413, 357));
    QCOMPARE(g.direction.clientSize(), QSize(325, 357));
    QCOMPARE(g.spectrum.toPixel(1000, 2100), QPoint(69, 300));
    QCOMPARE(g.direction.toPixel(0, 0), QPoint(27, 325));
    QCOMPARE(g.direction.toPixel(20, 80), QPoint(322, 8));
  }

  void spectrumStepsLandAtTheirEnergyAndHeight() {
    Graphs g;
    SpectrumData s;
    s.LastDirection = 1;
    s.Fluence[0][100] = 2.0;  // 50 keV, the centre maximum
    s.Fluence[0][200] = 1.0;  // 100 keV, half of it
    s.Fluence[1][150] = 2.1;  // 75 keV, above the maximum: up to the top edge
    s.CentreMax = 2.0;
    drawSpectrumGraph(g.spectrum, s);

    // Bin j is a flat step 15 units wide centred on x = 1000 + 30 E.
    // The maximum's step lies on the frame's top edge; its riser climbs to it.
    QCOMPARE(g.spectrum.toPixel(2492.5, 1000), QPoint(172, 143));
    QVERIFY(colourNear(g.spectrum, QPoint(172, 143), kRed, 0));
    QVERIFY(colourNear(g.spectrum, g.spectrum.toPixel(2507.5, 1000), kRed, 0));
    QVERIFY(colourNear(g.spectrum, g.spectrum.toPixel(4000, 1100), kRed, 0));
    QVERIFY(colourNear(g.spectrum, g.spectrum.toPixel(3250, 0), kRed));
    // Nothing red at the half height away from the 100 keV step.
    QVERIFY(!colourNear(g.spectrum, g.spectrum.toPixel(4300, 1100), kRed, 2));
    // The frame is drawn last, over the zero-fluence steps along the bottom.
    QCOMPARE(g.spectrum.image().pixelColor(g.spectrum.toPixel(1750, 2100)), kBlack);
    QCOMPARE(g.spectrum.image().pixelColor(g.spectrum.toPixel(1000, 1000)), kBlack);
    QCOMPARE(g.spectrum.image().pixelColor(g.spectrum.toPixel(5500, 1000)), kBlack);
    // Grey grid where no curve passes: 140 keV line and the 0.5 level.
    QCOMPARE(g.spectrum.image().pixelColor(g.spectrum.toPixel(5200, 1000)), kGrey);
    QCOMPARE(g.spectrum.image().pixelColor(g.spectrum.toPixel(5000, 1100)), kGrey);
    // Axis title below the frame, in black.
    QVERIFY(countColour(g.spectrum, kBlack, QRect(g.spectrum.toPixel(3350, 2250), QSize(150, 25))) > 20);
    // Nothing is drawn left of the axis titles or right of the frame but ground.
    QCOMPARE(countColour(g.spectrum, kRed, QRect(0, 0, 60, 357)), 0);
  }

  void oneDirectionGivesOneCircleAndNoPolyline() {
    Graphs g;
    SpectrumData s;
    s.LastDirection = 0;
    s.Distance[0] = 5;
    s.AlThickness[0] = 40;
    s.Fluence[0][10] = 1;
    s.CentreMax = 1;
    drawDirectionGraph(g.direction, s);
    QPoint centre = g.direction.toPixel(5, 40);
    QCOMPARE(centre, QPoint(100, 167));
    int red = countColour(g.direction, kRed, QRect(0, 0, 325, 357));
    QVERIFY(red > 0);
    QCOMPARE(countColour(g.direction, kRed, QRect(centre - QPoint(5, 5), QSize(11, 11))), red);
  }

  void directionPointsAreJoined() {
    Graphs g;
    SpectrumData s;
    s.LastDirection = 2;
    s.Distance = {0, 10, 20};
    s.AlThickness = {10, 20, 80};
    s.CentreMax = 1;
    drawDirectionGraph(g.direction, s);
    QVERIFY(colourNear(g.direction, g.direction.toPixel(5, 15), kRed));
    QVERIFY(colourNear(g.direction, g.direction.toPixel(15, 50), kRed));
    QVERIFY(!colourNear(g.direction, g.direction.toPixel(15, 20), kRed, 2));
    // Grid: grey at 15 cm and 35 mm between grid crossings; the frame in black.
    QCOMPARE(g.direction.image().pixelColor(g.direction.toPixel(15, 35)), kGrey);
    QCOMPARE(g.direction.image().pixelColor(g.direction.toPixel(7, 35)), kGrey);
    QCOMPARE(g.direction.image().pixelColor(g.direction.toPixel(12.5, 45)), kWhite);
    QCOMPARE(g.direction.image().pixelColor(g.direction.toPixel(0, 40)), kBlack);
    QCOMPARE(g.direction.image().pixelColor(g.direction.toPixel(20, 40)), kBlack);
  }

  void clearingLeavesOnlyTheGround() {
    Graphs g;
    SpectrumData s;
    s.Fluence[0][100] = 1;
    s.CentreMax = 1;
    drawSpectrumGraph(g.spectrum, s);
    g.spectrum.clear();
    QCOMPARE(countColour(g.spectrum, kWhite, QRect(0, 0, 413, 357)), 413 * 357);
  }
};

QTEST_MAIN(SpectrumGraphsTest)
#include "fluence_graphs_test.moc"
