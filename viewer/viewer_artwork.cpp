#include "viewer_artwork.h"

#include <QPainter>
#include <QPainterPath>

#include "ui_fonts.h"

namespace {

QPixmap blank() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap exitSignIcon() {
    QPixmap pixmap = blank();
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

QPixmap puppyPicture() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fur(200, 150, 90);
    const QColor ear(120, 80, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ear);
    painter.drawEllipse(QRectF(3, 6, 9, 16));
    painter.drawEllipse(QRectF(20, 6, 9, 16));
    painter.setBrush(fur);
    painter.drawEllipse(QRectF(7, 5, 18, 20));
    painter.setBrush(QColor(240, 220, 190));
    painter.drawEllipse(QRectF(11, 15, 10, 9));
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(11, 11, 3, 3));
    painter.drawEllipse(QRectF(18, 11, 3, 3));
    painter.drawEllipse(QRectF(14.5, 16, 3, 2.5));
    painter.setPen(QPen(Qt::black, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(13, 18, 6, 4), 200 * 16, 140 * 16);
    return pixmap;
}

QPixmap programIcon() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect(), QColor(0, 0, 160));
    painter.setPen(Qt::white);
    painter.setFont(veltaro::uiFont(QStringLiteral("Times New Roman"), 14, true, true));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return pixmap;
}
