/*
 * Turns a dose cube and its standard-deviation cube into relative-uncertainty maps, one per kind.
 * relativeUncertaintyPercent decides which cells count: uncertaintyFullScale ranks its results
 * over every slab to pick a kind's scale top, and uncertaintyColour places them on that scale.
 * drawUncertaintyAxialMaps takes the scale tops as an argument, so they are computed apart from
 * any one slab and stay the same when another slab is drawn.
 */
#include "uncertainty_maps.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "picture.h"
#include "dose_maps.h"
#include "ui_fonts.h"

using veltaro::Picture;

double relativeUncertaintyPercent(double dose, double sd) {
  // The negated comparisons also reject NaN, so NaN, infinite, zero or negative dose, and negative
  // or non-finite sd all give NaN. Example: dose 0.5, sd 0.006 gives 1.2 %.
  if (!(dose > 0.0) || !std::isfinite(dose) || !(sd >= 0.0) || !std::isfinite(sd)) return std::nan("");
  return 100.0 * sd / dose;
}

QRgb uncertaintyColour(double percent, double fullScale) {
  if (std::isnan(percent) || std::isnan(fullScale)) return kUnknownUncertaintyColour;
  const double f = std::clamp(percent / fullScale, 0.0, 1.0);
  // White to a deep blue: a ramp no dose map uses.
  const auto fall = [f](double depth) { return int(std::lround(255.0 - f * depth)); };
  // At f = 1 the channels fall by 255, 175 and 95 to (0, 80, 160); at f = 0.5 they round to (128,
  // 168, 208).
  return qRgb(fall(255.0), fall(175.0), fall(95.0));
}

double uncertaintyFullScale(const DoseCube& dose, const DoseCube& sd, int kind) {
  std::vector<double> values;
  values.reserve(std::size_t(DoseCube::slabs) * DoseCube::rows * DoseCube::columns);
  for (int slab = 1; slab <= DoseCube::slabs; ++slab)
    for (int row = 1; row <= DoseCube::rows; ++row)
      for (int column = 1; column <= DoseCube::columns; ++column) {
        const double percent =
            relativeUncertaintyPercent(dose.at(kind, column, slab, row), sd.at(kind, column, slab, row));
        if (!std::isnan(percent)) values.push_back(percent);
      }
  if (values.empty()) return std::nan("");
  // Index floor(0.95 (n − 1)): with 101 values it is the 96th smallest, which nth_element places
  // there without a full sort.
  const auto at = values.begin() + std::ptrdiff_t(0.95 * double(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  // The first round figure at or above that value wins: a 95th percentile of 3 % gives 5 %.
  for (const double top : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
    if (*at <= top) return top;
  return 200.0;
}

std::array<double, 3> uncertaintyFullScales(const DoseCube& dose, const DoseCube& sd) {
  return {uncertaintyFullScale(dose, sd, 0), uncertaintyFullScale(dose, sd, 1), uncertaintyFullScale(dose, sd, 2)};
}

void drawUncertaintyLegend(Picture& picture, double fullScale) {
  picture.setTextFont(veltaro::uiFont(QStringLiteral("Times New Roman"), 11.25));
  if (std::isnan(fullScale)) {
    picture.moveTo(60, 150);
    picture.print(QStringLiteral("1 σ not known (grey)"), false);
    return;
  }
  // In map units (mm, y downward): below the largest phantom, right of the
  // vertical axis and its ticks.
  const double left = 60, right = 190, top = 150, bottom = 158;
  // One-unit strokes, each coloured by its share of the scale: x = 60 is 0 % (white), x = 190 the
  // top colour.
  for (int x = int(left); x <= int(right); ++x)
    picture.line(x, top, x, bottom, QColor::fromRgb(uncertaintyColour(fullScale * (x - left) / (right - left),
                                                                      fullScale)));
  picture.rectangle(left, top, right, bottom, Qt::black);
  const QString topText = QStringLiteral("%1 %").arg(fullScale, 0, 'g', 3);
  const struct {
    double x, y;
    QString text;
  } labels[] = {
      {left - 4, 160, QStringLiteral("0")},
      {right - picture.textWidth(topText) + 4, 160, topText},
      {left, 133, QStringLiteral("1 σ / dose")},
  };
  for (const auto& label : labels) {
    picture.moveTo(label.x, label.y);
    picture.print(label.text, false);
  }
}

void drawUncertaintyAxialMaps(const DoseCube& dose, const DoseCube& sd, int slab,
                              const std::array<double, 3>& fullScales, const std::array<Picture*, 3>& pictures) {
  // Each picture is dereferenced, so every one for a kind drawn here must be non-null; the legend
  // comes after the cells so it is painted over them.
  for (int kind = 0; kind < DoseCube::kinds; ++kind) {
    Picture& picture = *pictures[std::size_t(kind)];
    const double fullScale = fullScales[std::size_t(kind)];
    drawAxialCells(picture, [&](int column, int row) {
      const double d = dose.at(kind, column, slab, row);
      // Outside the body (no dose) stays white, as on the dose maps.
      if (!(d > 0.0)) return qRgb(255, 255, 255);
      return uncertaintyColour(relativeUncertaintyPercent(d, sd.at(kind, column, slab, row)), fullScale);
    });
    drawUncertaintyLegend(picture, fullScale);
  }
}
