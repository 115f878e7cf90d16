#include "exit_sign.h"

#include <QPainter>

#include "ui_fonts.h"

QPixmap exitSignIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 150, 70));
  painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 3, 3);
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(QPointF(16, 15), QPointF(6, 5));
  painter.drawLine(QPointF(6, 5), QPointF(12, 5));
  painter.drawLine(QPointF(6, 5), QPointF(6, 11));
  painter.setPen(Qt::white);
  painter.setFont(veltaro::uiFont(QStringLiteral("メイリオ"), 7, true));
  painter.drawText(QRectF(0, 16, 32, 16), Qt::AlignCenter, QStringLiteral("出口"));
  return pixmap;
}
