#include "dose_maps.h"

#include <QColor>
#include <QString>

#include "dose_colour.h"
#include "number_format.h"
#include "picture.h"
#include "readout.h"
#include "ui_fonts.h"

using veltaro::Picture;

namespace {

// Classic 16-colour palette entries used by the plots.
const QColor paletteBlack(0, 0, 0);
const QColor paletteGrey(128, 128, 128);
const QColor paletteBlue(0, 0, 255);
const QColor paletteRed(255, 0, 0);

}  // namespace

void applyScale(Picture& picture, const PictureScale& scale) {
  picture.setScale(scale.left, scale.top, scale.right, scale.bottom);
}

void drawColourScale(Picture& picture) {
  picture.clear();
  for (int v = 0; v <= 255; ++v) picture.line(0, v, 5, v, QColor(255, 255 - v, 255 - v));
  for (int tick = 0; tick <= 10; ++tick) {
    const double v = 25.5 * tick;
    picture.line(4, v, 6, v, picture.foreground());
  }
}

void drawAxialCells(Picture& picture, const std::function<QRgb(int column, int row)>& colourOf) {
  for (int row = 1; row <= DoseCube::rows; ++row)
    for (int column = 1; column <= DoseCube::columns; ++column) {
      const QRgb colour = colourOf(column, row);
      for (const MapPoint p : mirroredPixels({column, row})) picture.setPixel(p.x, p.y, colour);
    }
}

void drawSagittalCells(Picture& picture, const PhantomOutline& phantom,
                       const std::function<QRgb(int slab, int row)>& colourOf) {
  for (int slab = 1; slab <= DoseCube::slabs; ++slab)
    for (int row = 1; row <= DoseCube::rows; ++row) {
      const QColor colour = QColor::fromRgb(colourOf(slab, row));
      // Four one-pixel-high runs: both sides of the centre plane, above
      // and below the centre line.
      for (const double side : {1.0, -1.0})
        for (const double y : {double(row), -double(row)})
          picture.fillRectangle(side * (5 * slab - 5), y, side * 5 * slab, y, colour);
    }
  const double halfDepth = phantom.halfDepth();
  picture.rectangle(-100, halfDepth, 100, -halfDepth, picture.foreground());
}

void drawAxialMaps(const DoseCube& cube, int slab, const std::array<Picture*, 3>& pictures) {
  for (int kind = 0; kind < DoseCube::kinds; ++kind)
    drawAxialCells(*pictures[std::size_t(kind)],
                   [&](int column, int row) { return doseColour(cube.at(kind, column, slab, row)); });
}

void drawSagittalMap(const DoseCube& cube, const PhantomOutline& phantom, Picture& picture) {
  drawSagittalCells(picture, phantom, [&](int slab, int row) { return doseColour(cube.at(0, 1, slab, row)); });
}

double drawProfilePlot(const DoseCube& cube, int slab, const PhantomOutline& phantom, Picture& picture) {
  picture.setLineWidth(1);
  const double halfWidth = phantom.halfWidth();
  const QColor fore = picture.foreground();
  picture.rectangle(-halfWidth, 0, halfWidth, 200, fore);
  for (double x = 0; x <= halfWidth; x += 10) {
    picture.line(x, 0, x, 200, paletteGrey);
    picture.line(-x, 0, -x, 200, paletteGrey);
  }
  picture.line(0, 0, 0, 200, fore);
  for (int y = 20; y <= 180; y += 20) picture.line(-halfWidth, y, halfWidth, y, paletteGrey);
  picture.line(-halfWidth, 100, halfWidth, 100, fore);

  picture.setTextFont(veltaro::uiFont("Times New Roman", 14.25));
  const QString width = QString::fromStdString(veltaro::formatSigned(halfWidth));
  const struct {
    double x, y;
    QString text;
  } labels[] = {
      {-3, -5, "0"},
      {halfWidth - 20, -5, width},
      {-halfWidth - 10, -5, width},
      {halfWidth + 2, 210, "100"},
      {halfWidth + 2, 110, " 50"},
      {halfWidth + 5, 10, "0"},
  };
  for (const auto& label : labels) {
    picture.moveTo(label.x, label.y);
    picture.print(label.text, false);
  }

  // Scattered first and total last, so that the total lies on top.
  picture.setLineWidth(2);
  const struct {
    int kind;
    QColor colour;
  } curves[] = {{2, paletteBlue}, {1, paletteRed}, {0, paletteBlack}};
  const int lastColumn = int(halfWidth);
  for (const auto& curve : curves)
    for (const double side : {-1.0, 1.0}) {
      picture.pset(side, 200 * cube.at(curve.kind, 1, slab, 1), curve.colour);
      for (int x = 2; x <= lastColumn; ++x)
        picture.lineTo(side * x, 200 * cube.at(curve.kind, x, slab, 1), curve.colour);
    }
  picture.rectangle(-halfWidth, 0, halfWidth, 200, fore);
  return halfWidth;
}

void drawPhantomOutline(const PhantomOutline& phantom, double pi, const std::array<Picture*, 3>& pictures) {
  const std::vector<OutlineItem> items = drawnOutline(phantom, pi);
  // Primary, scattered, then total: the order the maps are laid out in.
  for (const std::size_t kind : {1u, 2u, 0u}) {
    Picture& picture = *pictures[kind];
    for (const OutlineItem& item : items) {
      if (item.kind == OutlineItem::Kind::Line)
        picture.line(item.x1, item.y1, item.x2, item.y2, paletteGrey);
      else
        picture.arc(item.cx, item.cy, item.radius, item.startAngle, item.endAngle, paletteGrey);
    }
  }
}
