/*
 * Renders a plane of voxels (density and dose) into an image, together with its colour legend and
 * a dose–volume histogram plot. fitPlane computes one scaled, centred view that drawPlane,
 * planePixelAt and planePointOf share, so screen points and voxel indices convert both ways
 * through it. voxelColour blends an anatomy grey with the dose colour; cells without dose, like
 * everything outside the grid, get diagonal hatching with period kHatchSpacing. paintVoxelLegend
 * and voxelLegendHeight repeat the same layout arithmetic, so a change to one must also be made in
 * the other.
 */
#include "voxel_pictures.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "dose_colour.h"
#include "ui_fonts.h"

namespace {

// Hatch colour for cells without dose, used both by drawPlane and by hatch() for the legend
// swatch.
const QColor kHatchColour(40, 90, 220);
// Beyond the grid: neither anatomy nor dose; light, so that it does not
// compete with the plane.
const QColor kBeyondGrid(222, 222, 222);
const QColor kBeyondHatch(175, 180, 205);
// Hatch period in pixels: a line every 7 px in hatch(), and in drawPlane 2-pixel stripes out of
// every 7 anti-diagonals.
constexpr int kHatchSpacing = 7;

// Linear blend per channel: t = 0 gives a, t = 1 gives b; the result is always opaque.
QRgb mix(QRgb a, QRgb b, double t) {
  const auto channel = [t](int x, int y) { return int(std::lround(x * (1 - t) + y * t)); };
  return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

}  // namespace

QFont voxelFont(int pixels, bool bold) {
  QFont f = veltaro::uiFont(QStringLiteral("メイリオ"), 10, bold);
  // The pixel size overrides the 10 points given above, so text has a fixed pixel height in the
  // images.
  f.setPixelSize(pixels);
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

int anatomyGrey(double density) {
  // Non-finite density gives black. Density is clamped to 0..2 and square-rooted, which spreads
  // out low densities: 0 gives 20, 1 gives 172, 2 and above give 235.
  if (!std::isfinite(density)) return 0;
  const double t = std::clamp(density / 2.0, 0.0, 1.0);
  return int(std::lround(20 + 215 * std::sqrt(t)));
}

QRgb voxelColour(const PlaneSample& s, bool& hatched) {
  const bool anatomy = std::isfinite(s.density);
  const int g = anatomy ? anatomyGrey(s.density) : 0;
  // Cells without anatomy get a flat mid grey, the same grey as the legend's no-data swatch.
  const QRgb grey = anatomy ? qRgb(g, g, g) : qRgb(150, 150, 150);
  // Without finite dose only the grey is returned, and hatched tells the caller to hatch the cell;
  // dose is in per cent, so 100 maps to doseColour(1.0).
  hatched = !std::isfinite(s.dose);
  if (hatched) return grey;
  const QRgb dose = doseColour(s.dose / 100.0);
  return anatomy ? mix(grey, dose, kDoseOpacity) : dose;
}

PlaneView fitPlane(const PlaneImage& plane, QSize size) {
  PlaneView view;
  view.columns = plane.width;
  view.rows = plane.height;
  const double widthMm = plane.width * plane.pixelMm[0], heightMm = plane.height * plane.pixelMm[1];
  // A plane with no extent keeps only its counts; every other field stays at its default.
  if (widthMm <= 0 || heightMm <= 0) return view;
  // The smaller ratio fits the whole plane and keeps voxels square in mm; the other direction is
  // centred. Example: 100 × 50 voxels of 1 mm in 400 × 400 px give 4 px/mm, area (0, 100, 400,
  // 200) and 4 px voxels.
  view.pixelsPerMm = std::min(size.width() / widthMm, size.height() / heightMm);
  const double w = widthMm * view.pixelsPerMm, h = heightMm * view.pixelsPerMm;
  view.area = QRectF((size.width() - w) / 2, (size.height() - h) / 2, w, h);
  view.voxelPixels[0] = plane.pixelMm[0] * view.pixelsPerMm;
  view.voxelPixels[1] = plane.pixelMm[1] * view.pixelsPerMm;
  return view;
}

std::optional<std::array<int, 2>> planePixelAt(const PlaneView& view, QPointF point) {
  if (view.columns <= 0 || view.rows <= 0) return std::nullopt;
  // floor rather than truncation, so points just left of or above the area give −1 and are
  // rejected. In the example above, (10.5, 150.5) falls on column 2, row 12.
  const int column = int(std::floor((point.x() - view.area.left()) / view.voxelPixels[0]));
  const int row = int(std::floor((point.y() - view.area.top()) / view.voxelPixels[1]));
  if (column < 0 || row < 0 || column >= view.columns || row >= view.rows) return std::nullopt;
  return std::array<int, 2>{column, row};
}

QPointF planePointOf(const PlaneView& view, int column, int row) {
  // The voxel's centre, so planePixelAt of this point gives back the same column and row.
  return {view.area.left() + (column + 0.5) * view.voxelPixels[0], view.area.top() + (row + 0.5) * view.voxelPixels[1]};
}

void hatch(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setPen(QPen(kHatchColour, 1.5));
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Lines run down-left at 45°; starting x0 at a multiple of the spacing keeps the stripes of
  // neighbouring rectangles aligned, and a span of width plus height lets lines that start right
  // of the rectangle still cross its lower left.
  const double span = rect.width() + rect.height();
  for (double d = 0; d < span; d += kHatchSpacing) {
    const double x0 = std::floor(rect.left() / kHatchSpacing) * kHatchSpacing + d;
    painter.drawLine(QPointF(x0, rect.top()), QPointF(x0 - rect.height(), rect.bottom()));
  }
  painter.restore();
}

QImage drawPlane(const PlaneImage& plane, QSize size, std::optional<std::array<int, 2>> crossing) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(kBeyondGrid);
  const PlaneView view = fitPlane(plane, size);
  // Pixel by pixel: each takes the voxel under its centre.
  QImage noData(size, QImage::Format_Alpha8);
  noData.fill(0);
  // The area's bounds clamped to the image, so the loop visits only pixels that can hit a voxel.
  const int left = std::max(0, int(std::floor(view.area.left()))),
            right = std::min(size.width(), int(std::ceil(view.area.right())));
  const int top = std::max(0, int(std::floor(view.area.top()))),
            bottom = std::min(size.height(), int(std::ceil(view.area.bottom())));
  for (int y = top; y < bottom; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    uchar* mask = noData.scanLine(y);
    for (int x = left; x < right; ++x) {
      // Nearest-voxel sampling at the pixel centre; edge pixels whose centre falls outside the
      // grid keep the beyond-grid colour.
      const auto voxel = planePixelAt(view, QPointF(x + 0.5, y + 0.5));
      if (!voxel) continue;
      bool hatched = false;
      line[x] = voxelColour(plane.at((*voxel)[0], (*voxel)[1]), hatched);
      if (hatched) mask[x] = 255;
    }
  }
  // Hatching: every pixel beyond the grid and every one without dose.
  for (int y = 0; y < size.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uchar* mask = noData.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      const bool beyond = !view.area.contains(QPointF(x + 0.5, y + 0.5));
      // Only pixels on 2 of every 7 anti-diagonals of x + y are hatched, which gives stripes
      // running down-left, the same direction as hatch().
      if ((x + y) % kHatchSpacing >= 2) continue;
      // Outside the area the stripe replaces the colour; no-dose pixels keep 20 % of their own
      // colour under the hatch colour.
      if (beyond)
        line[x] = kBeyondHatch.rgb();
      else if (mask[x])
        line[x] = mix(line[x], kHatchColour.rgb(), 0.8);
    }
  }
  // The crossing voxel gets green dashed lines through its centre, limited to the plane's area.
  if (crossing) {
    QPainter painter(&image);
    const QPointF at = planePointOf(view, (*crossing)[0], (*crossing)[1]);
    painter.setPen(QPen(QColor(0, 200, 80), 1, Qt::DashLine));
    painter.drawLine(QPointF(view.area.left(), at.y()), QPointF(view.area.right(), at.y()));
    painter.drawLine(QPointF(at.x(), view.area.top()), QPointF(at.x(), view.area.bottom()));
  }
  return image;
}

QImage drawVoxelLegend(QSize size, const VoxelLegendTexts& texts, int fontPixels) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintVoxelLegend(painter, QRect(QPoint(0, 0), size), texts, fontPixels);
  return image;
}

void paintVoxelLegend(QPainter& painter, const QRect& where, const VoxelLegendTexts& texts, int fontPixels) {
  painter.save();
  painter.translate(where.topLeft());
  const QSize size = where.size();
  const QFont font = voxelFont(fontPixels);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int line = metrics.height() + 2;
  painter.setPen(Qt::black);
  const QRect caption = metrics.boundingRect(QRect(4, 0, size.width() - 8, 4 * line), Qt::TextWordWrap, texts.caption);
  painter.drawText(QRect(4, 0, size.width() - 8, caption.height()), Qt::AlignLeft | Qt::TextWordWrap, texts.caption);
  // The scale from 0 to 100 %, then a box of the red that every dose from 100 % on takes.
  const QString over = QStringLiteral("≥100 %");
  const int overWidth = metrics.horizontalAdvance(over) + 8;
  // The bar starts half a "0" in, so the centred 0 label fits; barRight leaves room for the gap
  // and the ≥100 % box.
  const int barLeft = 10 + metrics.horizontalAdvance(QStringLiteral("0")) / 2;
  const int barRight = size.width() - overWidth - 28;
  const int barTop = caption.height() + 4, barHeight = std::max(10, fontPixels);
  for (int x = barLeft; x < barRight; ++x) {
    // Maps barLeft to 0 % and barRight − 1 to 100 %; the cap at 99 % keeps the ≥100 % colour out
    // of the bar, so it appears only in the box. Example: with barLeft 14 and barRight 214, x =
    // 213 is 100 % and is drawn as 99 %.
    const double percent = 100.0 * (x - barLeft) / double(barRight - barLeft - 1);
    painter.setPen(QColor(doseColour(std::min(percent, 99.0) / 100.0)));
    painter.drawLine(x, barTop, x, barTop + barHeight);
  }
  painter.setPen(Qt::black);
  painter.drawRect(barLeft, barTop, barRight - barLeft, barHeight);
  const QRect overBox(barRight + 22, barTop, overWidth, barHeight);
  painter.fillRect(overBox, QColor(doseColour(1.0)));
  painter.drawRect(overBox);
  painter.drawText(QRect(overBox.left() - 10, barTop + barHeight + 4, overWidth + 20, line),
                   Qt::AlignHCenter | Qt::AlignTop, over);
  for (int tick = 0; tick <= 100; tick += 20) {
    // Uses the same mapping as the bar's columns, so tick 100 sits on its last column.
    const int x = barLeft + int(std::lround((barRight - barLeft - 1) * tick / 100.0));
    painter.drawLine(x, barTop + barHeight, x, barTop + barHeight + 4);
    painter.drawText(QRect(x - 30, barTop + barHeight + 4, 60, line), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(tick));
  }
  // "No data": a hatched swatch over the anatomy's mid grey.
  const int swatchTop = barTop + barHeight + 4 + line + 6;
  const QRect swatch(barLeft, swatchTop, 3 * fontPixels, line);
  painter.fillRect(swatch, QColor(150, 150, 150));
  // The swatch's grey matches voxelColour's no-anatomy grey, and hatch() adds the no-dose stripes
  // over it.
  hatch(painter, swatch);
  painter.setPen(Qt::black);
  painter.drawRect(swatch);
  painter.drawText(QRect(swatch.right() + 8, swatchTop, size.width() - swatch.right() - 12, size.height() - swatchTop),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texts.noData);
  painter.restore();
}

int voxelLegendHeight(int width, const VoxelLegendTexts& texts, int fontPixels) {
  const QFontMetrics metrics(voxelFont(fontPixels));
  const int line = metrics.height() + 2;
  const int caption = metrics.boundingRect(QRect(4, 0, width - 8, 4 * line), Qt::TextWordWrap, texts.caption).height();
  const int swatchRight = 10 + 3 * fontPixels + 8;
  const int noData =
      metrics.boundingRect(QRect(0, 0, width - swatchRight - 12, 6 * line), Qt::TextWordWrap, texts.noData).height();
  // Must match paintVoxelLegend: caption, gap, bar, gap, tick labels, gap, then the taller of the
  // no-data text and the swatch, and a bottom margin.
  return caption + 4 + std::max(10, fontPixels) + 4 + line + 6 + std::max(noData, line) + 4;
}

QColor organColour(int n) {
  static const QColor colours[] = {
      QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),   QColor(214, 39, 40),  QColor(148, 103, 189),
      QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207),
      QColor(0, 0, 128),    QColor(128, 0, 0),     QColor(0, 100, 0),     QColor(255, 0, 255),  QColor(0, 128, 128),
      QColor(128, 128, 0),  QColor(70, 70, 255),   QColor(255, 80, 80),   QColor(0, 0, 0),      QColor(160, 82, 45)};
  constexpr int count = int(sizeof colours / sizeof colours[0]);
  // Twenty colours in a cycle; the double modulo keeps negative n in range: −1 gives the last
  // colour, 21 the second.
  return colours[((n % count) + count) % count];
}

QImage drawDvhPlot(const std::vector<OrganDvh>& curves, const DvhLevels& levels, QSize size, const DvhPlotTexts& texts,
                   int fontPixels) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintDvhPlot(painter, QRect(QPoint(0, 0), size), curves, levels, texts, fontPixels);
  return image;
}

void paintDvhPlot(QPainter& painter, const QRect& where, const std::vector<OrganDvh>& curves, const DvhLevels& levels,
                  const DvhPlotTexts& texts, int fontPixels) {
  painter.save();
  painter.translate(where.topLeft());
  painter.setClipRect(QRect(QPoint(0, 0), where.size()));
  const QSize size = where.size();
  const QFont font = voxelFont(fontPixels);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int line = metrics.height() + 2;
  const int titleHeight = texts.title.isEmpty() ? 4 : line + 4;
  // Legend: columns as wide as the longest organ name, as many as the
  // organs need at one line each, at most half the width.
  int nameWidth = 0;
  for (const OrganDvh& c : curves)
    nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(c.organ)));
  const int rowHeight = line;
  // At least one row and one column, even for a tiny area or no curves; columns is the ceiling of
  // curves over rows, and each column is capped so the legend takes at most half the width.
  // Example: 25 organs in 10 rows give 3 columns, each at most width / 6.
  const int rowsFit = std::max(1, (size.height() - titleHeight - 8) / rowHeight);
  const int columns = std::max(1, (int(curves.size()) + rowsFit - 1) / rowsFit);
  const int columnWidth = std::min(nameWidth + 34, size.width() / (2 * columns));
  const int legendWidth = columns * columnWidth;
  // The left margin holds the widest percentage label, "100", plus one line for the rotated volume
  // title; the bottom keeps two lines and 14 px for the dose labels and the dose title.
  const QRect plot(metrics.horizontalAdvance(QStringLiteral("100")) + line + 12, titleHeight + 4,
                   size.width() - legendWidth - (metrics.horizontalAdvance(QStringLiteral("100")) + line + 12) - 16,
                   size.height() - titleHeight - 2 * line - 14);
  painter.setPen(Qt::black);
  if (!texts.title.isEmpty()) {
    painter.setFont(voxelFont(fontPixels, true));
    painter.drawText(QRect(4, 2, size.width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter, texts.title);
    painter.setFont(font);
  }
  // A plot under 20 px in either direction draws only the title.
  if (plot.width() < 20 || plot.height() < 20) {
    painter.restore();
    return;
  }
  // The last level is the right end of the dose axis; each x below is a level's share of it.
  const double maxDose = levels.at(levels.count - 1);
  // Axes and grid.
  painter.setPen(QPen(QColor(220, 220, 220), 1));
  for (int p = 0; p <= 100; p += 20) {
    const double y = plot.bottom() - plot.height() * p / 100.0;
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  // Dose ticks at a round step, about five.
  const DvhLevels ticks = dvhLevelsUpTo(maxDose, 5);
  // Stops at the first tick beyond maxDose, with a 1e-9 relative tolerance so that a tick equal to
  // it up to rounding is still drawn.
  for (int k = 0; k < ticks.count && ticks.at(k) <= maxDose * (1 + 1e-9); ++k) {
    const double x = plot.left() + plot.width() * ticks.at(k) / maxDose;
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  // The frame is drawn after the light grid so it lies on top.
  painter.setPen(Qt::black);
  painter.drawRect(plot);
  for (int p = 0; p <= 100; p += 20) {
    const double y = plot.bottom() - plot.height() * p / 100.0;
    painter.drawText(QRectF(plot.left() - 60, y - line / 2.0, 54, line), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(p));
  }
  for (int k = 0; k < ticks.count && ticks.at(k) <= maxDose * (1 + 1e-9); ++k) {
    const double x = plot.left() + plot.width() * ticks.at(k) / maxDose;
    painter.drawText(QRectF(x - 40, plot.bottom() + 3, 80, line), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(ticks.at(k), 'g', 6));
  }
  painter.drawText(QRect(plot.left(), plot.bottom() + line + 4, plot.width(), line), Qt::AlignHCenter | Qt::AlignTop,
                   texts.doseAxis);
  painter.save();
  // Rotating −90° about a point at the plot's vertical centre makes the volume title read bottom
  // to top, centred on the plot.
  painter.translate(2, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-plot.height() / 2, 0, plot.height(), line), Qt::AlignHCenter | Qt::AlignTop,
                   texts.volumeAxis);
  painter.restore();
  // Curves: a step per level.
  painter.save();
  // The clip reaches just past the frame, so 2 px pens along the edges are not cut in half.
  painter.setClipRect(plot.adjusted(-1, -1, 2, 2), Qt::IntersectClip);
  for (size_t n = 0; n < curves.size(); ++n) {
    const OrganDvh& c = curves[n];
    if (c.fractionAtLeast.empty()) continue;
    QPainterPath path;
    // Stops at the shorter of the levels and the curve's fractions; a fraction of 0 to 1 spans the
    // plot's height.
    for (int k = 0; k < levels.count && size_t(k) < c.fractionAtLeast.size(); ++k) {
      const double x = plot.left() + plot.width() * levels.at(k) / maxDose;
      const double y = plot.bottom() - plot.height() * c.fractionAtLeast[size_t(k)];
      if (k == 0)
        path.moveTo(x, y);
      else
        path.lineTo(x, y);
    }
    // The colour index is the curve's position, with skipped empty curves still counted, so each
    // line matches its legend entry.
    painter.setPen(QPen(organColour(int(n)), 2));
    painter.drawPath(path);
  }
  painter.restore();
  // Legend.
  const int legendLeft = plot.right() + 12;
  for (size_t n = 0; n < curves.size(); ++n) {
    // Filled column by column: with 10 rows, organ 12 goes to column 1, row 2.
    const int column = int(n) / rowsFit, row = int(n) % rowsFit;
    const int x = legendLeft + column * columnWidth, y = titleHeight + 4 + row * rowHeight;
    painter.setPen(QPen(organColour(int(n)), 3));
    painter.drawLine(x, y + rowHeight / 2, x + 18, y + rowHeight / 2);
    painter.setPen(Qt::black);
    painter.drawText(QRect(x + 22, y, columnWidth - 24, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(curves[n].organ), Qt::ElideRight, columnWidth - 24));
  }
  painter.restore();
}
