#include "controls.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "artwork.h"
#include "ui_fonts.h"

namespace veltaro {

void setUpWindow(QWidget& window, const QString& caption, int widthTwips, int heightTwips) {
  window.setWindowTitle(caption);
  window.setWindowIcon(programIcon());
  QSize size(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
  window.setFixedSize(size);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect available = screen->availableGeometry();
    window.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

QLabel* addLabel(QWidget* parent, const QString& text, QRect twips, const QFont& font, const QColor& colour,
                 Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(alignment);
  label->setWordWrap(false);
  QRect box = twipsRect(twips.x(), twips.y(), twips.width(), twips.height());
  QFontMetrics metrics(font);
  int needed = metrics.horizontalAdvance(text) + 2;
  if (needed > box.width()) {
    int extra = needed - box.width();
    if (alignment & Qt::AlignHCenter) box.moveLeft(box.left() - extra / 2);
    if (alignment & Qt::AlignRight) box.moveLeft(box.left() - extra);
    box.setWidth(needed);
  }
  if (metrics.height() > box.height()) {
    // Keep the line centred on the designed box.
    box.moveTop(box.top() - (metrics.height() - box.height()) / 2);
    box.setHeight(metrics.height());
  }
  label->setGeometry(box);
  return label;
}

QPushButton* addButton(QWidget* parent, const QString& text, QRect twips, const QFont& font) {
  auto* button = new QPushButton(text, parent);
  button->setFont(font);
  button->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: rgb(255, 255, 192); border: 1px solid rgb(120, 120, 100);"
                     " border-bottom: 2px solid rgb(90, 90, 70); border-right: 2px solid rgb(90, 90, 70);"
                     " border-radius: 3px; padding: 0px; color: black; }"
                     "QPushButton:pressed { background-color: rgb(235, 235, 170); }"
                     "QPushButton:disabled { color: rgb(150, 150, 130); }"
                     "QPushButton:focus { border: 2px solid rgb(0, 90, 200); }"));
  return button;
}

QLineEdit* addTextBox(QWidget* parent, QRect twips, const QFont& font) {
  auto* box = new QLineEdit(parent);
  box->setFont(font);
  box->setAlignment(Qt::AlignCenter);
  // The design's boxes are just tall enough for their faces; the substitute
  // faces' taller line spacing is absorbed by dropping the inner padding.
  box->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
  box->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  return box;
}

Shape::Shape(QWidget* parent, QRect twips, bool rounded, const QColor& colour)
    : QWidget(parent), rounded_(rounded), colour_(colour) {
  setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  lower();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, rounded_);
  painter.setPen(QPen(colour_, 1));
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (rounded_) {
    double radius = std::min(width(), height()) / 6.0;
    painter.drawRoundedRect(box, radius, radius);
  } else {
    painter.drawRect(box);
  }
}

}  // namespace veltaro
