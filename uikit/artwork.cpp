#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace veltaro {
namespace {

QPixmap iconPixmap(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient ground(0, 0, 0, side);
  ground.setColorAt(0, QColor(40, 90, 220));
  ground.setColorAt(1, QColor(10, 40, 150));
  p.setPen(Qt::NoPen);
  p.setBrush(ground);
  p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.12, side * 0.12);
  QFont font(QStringLiteral("Liberation Serif"));
  font.setBold(true);
  font.setItalic(true);
  font.setPixelSize(side * 9 / 16);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, side * 0.02, side, side * 0.62), Qt::AlignCenter, QStringLiteral("V"));
  font.setPixelSize(std::max(6, side * 5 / 16));
  font.setItalic(false);
  p.setFont(font);
  p.drawText(QRectF(0, side * 0.56, side, side * 0.40), Qt::AlignCenter, QStringLiteral("MC"));
  return pixmap;
}

}  // namespace

QIcon programIcon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64, 128}) icon.addPixmap(iconPixmap(side));
  return icon;
}

QPixmap scannerPicture(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 265.0, size.height() / 210.0);

  // Floor shadow.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(225, 228, 235));
  p.drawEllipse(QRectF(20, 178, 230, 22));

  // Couch: base column and table top reaching into the bore.
  p.setBrush(QColor(150, 155, 165));
  p.drawRect(QRectF(175, 135, 34, 50));
  QLinearGradient top(0, 118, 0, 134);
  top.setColorAt(0, QColor(235, 235, 240));
  top.setColorAt(1, QColor(170, 175, 185));
  p.setBrush(top);
  p.setPen(QPen(QColor(110, 115, 125), 1));
  p.drawRoundedRect(QRectF(60, 120, 200, 14), 5, 5);

  // Gantry housing with its bore.
  QLinearGradient housing(20, 0, 130, 0);
  housing.setColorAt(0, QColor(205, 215, 230));
  housing.setColorAt(1, QColor(245, 248, 252));
  p.setBrush(housing);
  p.setPen(QPen(QColor(90, 100, 120), 1.5));
  p.drawRoundedRect(QRectF(22, 18, 108, 168), 30, 30);
  p.setBrush(QColor(70, 110, 180));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(30, 160, 92, 10), 4, 4);
  QRadialGradient bore(76, 100, 42);
  bore.setColorAt(0, QColor(40, 45, 60));
  bore.setColorAt(1, QColor(110, 120, 140));
  p.setBrush(bore);
  p.setPen(QPen(QColor(60, 70, 90), 2));
  p.drawEllipse(QPointF(76, 100), 38, 38);

  // The part of the couch inside the bore, and the patient lying on it.
  p.setPen(QPen(QColor(110, 115, 125), 1));
  p.setBrush(top);
  p.drawRect(QRectF(52, 120, 60, 14));
  p.setPen(QPen(QColor(60, 90, 140), 1));
  p.setBrush(QColor(120, 170, 230));
  QPainterPath body;
  body.addRoundedRect(QRectF(70, 104, 150, 17), 8, 8);
  p.drawPath(body);
  p.setBrush(QColor(250, 215, 180));
  p.setPen(QPen(QColor(170, 120, 90), 1));
  p.drawEllipse(QPointF(228, 110), 11, 10);

  // Fan beam from the focus at the top of the ring.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 200, 0, 110));
  QPolygonF fan;
  fan << QPointF(76, 64) << QPointF(50, 134) << QPointF(102, 134);
  p.drawPolygon(fan);
  p.setBrush(QColor(230, 60, 40));
  p.drawEllipse(QPointF(76, 64), 3, 3);
  return pixmap;
}

QPixmap puppyPicture() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fur(214, 160, 96);
  const QColor ear(140, 90, 50);
  p.setPen(Qt::NoPen);
  p.setBrush(ear);
  p.drawEllipse(QRectF(2, 6, 9, 16));
  p.drawEllipse(QRectF(21, 6, 9, 16));
  p.setBrush(fur);
  p.drawEllipse(QRectF(6, 4, 20, 22));
  p.setBrush(QColor(250, 235, 210));
  p.drawEllipse(QRectF(10, 15, 12, 10));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(12, 13), 1.6, 1.8);
  p.drawEllipse(QPointF(20, 13), 1.6, 1.8);
  p.drawEllipse(QRectF(14, 16, 4, 3));
  p.setPen(QPen(Qt::black, 1));
  p.drawArc(QRectF(12.5, 17, 3.5, 4), 180 * 16, 180 * 16);
  p.drawArc(QRectF(16, 17, 3.5, 4), 180 * 16, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 110, 120));
  p.drawEllipse(QRectF(14.5, 21, 3, 3));
  return pixmap;
}

QPixmap arrowPicture() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF arrow;
  arrow << QPointF(3, 11) << QPointF(17, 11) << QPointF(17, 4) << QPointF(29, 16) << QPointF(17, 28) << QPointF(17, 21)
        << QPointF(3, 21);
  QLinearGradient fill(0, 4, 0, 28);
  fill.setColorAt(0, QColor(90, 160, 255));
  fill.setColorAt(1, QColor(20, 70, 200));
  p.setBrush(fill);
  p.setPen(QPen(QColor(10, 40, 120), 1));
  p.drawPolygon(arrow);
  return pixmap;
}

}  // namespace veltaro
