#include "fluence_graphs.h"

#include "ui_fonts.h"

namespace veltaro {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

void text(Picture& picture, double x, double y, const char* s) {
  picture.moveTo(x, y);
  picture.print(QString::fromLatin1(s));
}

void setUpGraph(Picture& picture) {
  picture.setBorderWidth(2);
  picture.setBackground(Qt::white);
  picture.setForeground(kBlack);
  picture.setTextFont(uiFont(QStringLiteral("Times New Roman"), 14.25));
}

}  // namespace

void setUpSpectrumGraph(Picture& picture) {
  setUpGraph(picture);
  picture.setScale(0, 0, 6000, 2500);
}

void setUpDirectionGraph(Picture& picture) {
  setUpGraph(picture);
  picture.setScale(-1.8, 82, 20.2, -8);
}

void drawSpectrumGraph(Picture& p, const SpectrumData& s) {
  p.clear();
  p.setLineWidth(1);
  for (int x = 1300; x <= 5200; x += 300) p.line(x, 100, x, 2100, kGrey);
  for (int y = 300; y <= 1900; y += 200) p.line(1000, y, 5500, y, kGrey);
  text(p, 1000, 2120, "0");
  text(p, 2400, 2120, "50");
  text(p, 3800, 2120, "100");
  text(p, 5300, 2120, "150");
  text(p, 3350, 2250, "Photon energy in keV");
  text(p, 100, 500, "Relative");
  text(p, 100, 700, "Photon");
  text(p, 100, 900, "Fluence");
  p.setLineWidth(2);
  for (int i = 0; i <= s.LastDirection; ++i) {
    p.pset(1000, 2100, kBlack);
    for (int j = 2; j <= kEnergyBins; ++j) {
      double h = 2100 - 2000 * s.Fluence[i][j] / s.CentreMax;
      p.lineTo(1000 + 15 * (j - 1) + 7.5, h, kRed);
      p.lineTo(1000 + 15 * j + 7.5, h, kRed);
    }
  }
  p.rectangle(1000, 100, 5500, 2100, kBlack);
}

void drawDirectionGraph(Picture& p, const SpectrumData& s) {
  p.clear();
  p.setLineWidth(1);
  for (int x = 0; x <= 20; ++x) p.line(x, 0, x, 80, kGrey);
  for (int y = 0; y <= 80; y += 10) p.line(0, y, 20, y, kGrey);
  text(p, -1.5, 81.5, "80");
  text(p, -1.5, 61.5, "60");
  text(p, -1.5, 41.5, "40");
  text(p, -1.5, 21.5, "20");
  text(p, -1, 1.5, "0");
  text(p, -1.8, 72, "mm");
  text(p, -1.5, 68, "Al");
  text(p, -0.2, -0.5, "0");
  text(p, 4.7, -0.5, "5");
  text(p, 9.5, -0.5, "10");
  text(p, 14.5, -0.5, "15 cm");
  text(p, -0.2, -4, "Direction (distance from center at SAD)");
  p.setLineWidth(2);
  for (int i = 0; i <= s.LastDirection; ++i) p.circle(s.Distance[i], s.AlThickness[i], 0.15, kRed);
  p.pset(s.Distance[0], s.AlThickness[0], p.foreground());
  for (int i = 1; i <= s.LastDirection; ++i) p.lineTo(s.Distance[i], s.AlThickness[i], kRed);
  p.rectangle(0, 0, 20, 80, p.foreground());
}

}  // namespace veltaro
