#include "model_drawings.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "phantom_dimensions.h"
#include "ui_fonts.h"

namespace veltaro {

namespace {

PhantomSize sizeRow(const char* name, int phantomCode) {
  const PhantomDimensions& d = phantomDimensions(phantomCode);
  return {name, d.outerWidth() / 10.0, 2 * d.halfDepth / 10.0, d.straightLength / 10.0, d.lungRadius / 10.0};
}

}  // namespace

const PhantomSize kPhantomSizes[4] = {
    sizeRow(" 成 人", 1),
    sizeRow("10 歳児", 2),
    sizeRow(" 5 歳児", 3),
    sizeRow(" 1 歳児", 4),
};

namespace {

const QColor kInk(20, 20, 20);
const QColor kDimension(0, 70, 200);

// A dimension arrow with heads at both ends (or only at the end).
void arrow(QPainter& p, QPointF from, QPointF to, bool bothEnds) {
  p.drawLine(from, to);
  auto head = [&p](QPointF tip, QPointF tail) {
    QPointF d = tip - tail;
    double length = std::hypot(d.x(), d.y());
    if (length == 0) return;
    QPointF u = d / length;
    QPointF n(-u.y(), u.x());
    const double size = 9;
    QPolygonF triangle;
    triangle << tip << tip - u * size + n * size * 0.4 << tip - u * size - n * size * 0.4;
    p.drawPolygon(triangle);
  };
  head(to, from);
  if (bothEnds) head(from, to);
}

void letter(QPainter& p, QPointF centre, const QString& text) {
  QRectF box(centre.x() - 15, centre.y() - 14, 30, 28);
  p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

void ChestModelDrawing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  // Designed on a 545 x 449 canvas (the window's picture size), scaled to fit.
  const double sx = width() / 545.0, sy = height() / 449.0;
  const double s = std::min(sx, sy);
  p.translate((width() - 545 * s) / 2, (height() - 449 * s) / 2);
  p.scale(s, s);

  p.setPen(kInk);
  p.setFont(uiFont(QStringLiteral("メイリオ"), 18, true));
  p.drawText(QRectF(0, 8, 545, 40), Qt::AlignCenter, QStringLiteral("胸部モデル"));

  // Adult proportions, 12 pixels a cm: b = 22 cm deep, c = 10 cm between the
  // centres of the end half-circles, lung radius d = 9 cm.
  const double k = 12;
  const double half = 11 * k, straight = 10 * k, lung = 9 * k;
  const QPointF centre(272, 210);
  const QPointF left(centre.x() - straight / 2, centre.y()), right(centre.x() + straight / 2, centre.y());

  QPainterPath body;
  body.moveTo(left.x(), centre.y() - half);
  body.lineTo(right.x(), centre.y() - half);
  body.arcTo(QRectF(right.x() - half, centre.y() - half, 2 * half, 2 * half), 90, -180);
  body.lineTo(left.x(), centre.y() + half);
  body.arcTo(QRectF(left.x() - half, centre.y() - half, 2 * half, 2 * half), 270, -180);
  body.closeSubpath();
  p.setBrush(QColor(255, 228, 205));
  p.setPen(QPen(kInk, 2));
  p.drawPath(body);

  // The lungs: half-discs in the end half-circles, flat side towards the middle.
  p.setBrush(QColor(200, 225, 255));
  for (int side : {-1, 1}) {
    QPointF c = side < 0 ? left : right;
    QPainterPath half_disc;
    half_disc.moveTo(c.x(), c.y() - lung);
    half_disc.arcTo(QRectF(c.x() - lung, c.y() - lung, 2 * lung, 2 * lung), 90, side < 0 ? 180 : -180);
    half_disc.closeSubpath();
    p.drawPath(half_disc);
    p.setFont(uiFont(QStringLiteral("メイリオ"), 15.75, true));
    p.drawText(QRectF(c.x() + side * lung * 0.45 - 20, c.y() - 20, 40, 40), Qt::AlignCenter, QStringLiteral("肺"));
  }

  p.setPen(QPen(kDimension, 1.6));
  p.setBrush(kDimension);
  p.setFont(uiFont(QStringLiteral("Times New Roman"), 15.75, false, true));
  // a: the full width, below the section.
  double belowY = centre.y() + half + 26;
  arrow(p, QPointF(left.x() - half, belowY), QPointF(right.x() + half, belowY), true);
  p.setPen(QPen(kDimension, 1, Qt::DashLine));
  p.drawLine(QPointF(left.x() - half, centre.y()), QPointF(left.x() - half, belowY + 6));
  p.drawLine(QPointF(right.x() + half, centre.y()), QPointF(right.x() + half, belowY + 6));
  p.setPen(QPen(kDimension, 1.6));
  letter(p, QPointF(centre.x(), belowY + 16), QStringLiteral("a"));
  // b: the full depth, beside the section.
  double besideX = right.x() + half + 30;
  arrow(p, QPointF(besideX, centre.y() - half), QPointF(besideX, centre.y() + half), true);
  p.setPen(QPen(kDimension, 1, Qt::DashLine));
  p.drawLine(QPointF(right.x(), centre.y() - half), QPointF(besideX + 6, centre.y() - half));
  p.drawLine(QPointF(right.x(), centre.y() + half), QPointF(besideX + 6, centre.y() + half));
  p.setPen(QPen(kDimension, 1.6));
  letter(p, QPointF(besideX + 16, centre.y()), QStringLiteral("b"));
  // c: between the centres of the end half-circles.
  arrow(p, left, right, true);
  p.drawEllipse(left, 3, 3);
  p.drawEllipse(right, 3, 3);
  letter(p, QPointF(centre.x(), centre.y() - 16), QStringLiteral("c"));
  // d: the lung radius, from the right end centre outward.
  QPointF lungEdge(right.x() + lung * std::cos(0.6), centre.y() - lung * std::sin(0.6));
  arrow(p, right, lungEdge, false);
  letter(p, QPointF((right.x() + lungEdge.x()) / 2 - 10, (centre.y() + lungEdge.y()) / 2 - 12), QStringLiteral("d"));

  p.setPen(kInk);
  p.setFont(uiFont(QStringLiteral("メイリオ"), 12));
  p.drawText(QRectF(0, 400, 545, 40), Qt::AlignCenter, QStringLiteral("体軸方向の長さは、どのモデルも 20 cm です"));
}

void SizeTableDrawing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  // Designed on a 473 x 337 canvas (the window's picture size), scaled to fit.
  const double s = std::min(width() / 473.0, height() / 337.0);
  p.translate((width() - 473 * s) / 2, (height() - 337 * s) / 2);
  p.scale(s, s);

  const double left = 16, top = 14, rowHeight = 50;
  const double columns[] = {150, 74, 74, 74, 74};  // model, a, b, c, d
  const double tableWidth = 446;
  const QStringList header = {QStringLiteral("モデル"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("d")};

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 232, 250));
  p.drawRect(QRectF(left, top, tableWidth, rowHeight));

  auto number = [](double v) {
    return v == std::floor(v) ? QString::number(static_cast<int>(v)) : QString::number(v, 'f', 1);
  };
  for (int row = 0; row <= 4; ++row) {
    double x = left;
    double y = top + row * rowHeight;
    for (int col = 0; col < 5; ++col) {
      QString text;
      if (row == 0) {
        text = header[col];
      } else {
        const PhantomSize& size = kPhantomSizes[row - 1];
        const double values[] = {0, size.a, size.b, size.c, size.d};
        text = col == 0 ? QString::fromUtf8(size.name) : number(values[col]);
      }
      bool latin = col > 0;
      p.setFont(latin ? uiFont(QStringLiteral("Times New Roman"), 18, row == 0, row == 0)
                      : uiFont(QStringLiteral("メイリオ"), 15.75, row == 0));
      p.setPen(QColor(20, 20, 20));
      p.drawText(QRectF(x, y, columns[col], rowHeight), Qt::AlignCenter, text);
      x += columns[col];
    }
  }
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(left, top, tableWidth, 5 * rowHeight));
  for (int row = 1; row < 5; ++row) {
    double y = top + row * rowHeight;
    p.setPen(QPen(QColor(40, 40, 40), row == 1 ? 1.5 : 0.8));
    p.drawLine(QPointF(left, y), QPointF(left + tableWidth, y));
  }
  double x = left;
  for (int col = 0; col < 4; ++col) {
    x += columns[col];
    p.setPen(QPen(QColor(40, 40, 40), col == 0 ? 1.5 : 0.8));
    p.drawLine(QPointF(x, top), QPointF(x, top + 5 * rowHeight));
  }
  p.setPen(QColor(20, 20, 20));
  p.setFont(uiFont(QStringLiteral("メイリオ"), 14.25));
  p.drawText(QRectF(left, top + 5 * rowHeight + 10, tableWidth, 40), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("単位：cm"));
}

}  // namespace veltaro
