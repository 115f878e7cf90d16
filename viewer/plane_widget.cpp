/*
 * Shows one plane image inside an 18-pixel margin and maps the mouse to plane pixels. view() fits
 * the plane into the rectangle inside the margins with fitPlane and moves it to widget
 * coordinates; painting, the direction letters, hover and click all go through it. The drawn
 * picture is cached in picture_ and redrawn only when the size changes or setPlane clears it.
 */
#include "plane_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The margin that holds the direction letters around the picture.
constexpr int kMargin = 18;

// The patient's directions at the picture's left, right, top and bottom.
std::array<QString, 4> directionLetters(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::Axial:
      return {QStringLiteral("右"), QStringLiteral("左"), QStringLiteral("前"), QStringLiteral("後")};
    case PlaneKind::Coronal:
      return {QStringLiteral("右"), QStringLiteral("左"), QStringLiteral("頭"), QStringLiteral("足")};
    case PlaneKind::Sagittal:
      return {QStringLiteral("前"), QStringLiteral("後"), QStringLiteral("頭"), QStringLiteral("足")};
  }
  return {};
}

}  // namespace

PlaneWidget::PlaneWidget(PlaneKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  // Tracking makes mouseMoveEvent fire without a button held, so the hovered read-out follows the
  // pointer.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlaneWidget::setPlane(PlaneImage plane, std::optional<std::array<int, 2>> crossing) {
  plane_ = std::move(plane);
  crossing_ = crossing;
  // Cleared so the next paint redraws: the cache is otherwise checked only by size, and a new
  // plane of the same size would show the old picture.
  picture_ = QImage();
  update();
}

QRect PlaneWidget::pictureRect() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

PlaneView PlaneWidget::view() const {
  PlaneView v = fitPlane(plane_, pictureRect().size());
  // fitPlane places the plane from the picture rectangle's origin; the shift puts it in widget
  // coordinates, which pixelAt and pointOf expect.
  v.area.translate(pictureRect().topLeft());
  return v;
}

QPoint PlaneWidget::pointOf(int column, int row) const { return planePointOf(view(), column, row).toPoint(); }

std::optional<std::array<int, 2>> PlaneWidget::pixelAt(QPointF point) const { return planePixelAt(view(), point); }

void PlaneWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect area = pictureRect();
  // A widget no larger than both margins together, or no plane yet, shows only the window fill.
  if (area.width() <= 0 || area.height() <= 0 || plane_.width == 0) return;
  if (picture_.size() != area.size()) picture_ = drawPlane(plane_, area.size(), crossing_);
  painter.drawImage(area.topLeft(), picture_);
  // The patient's directions, where the plane's edges are.
  const PlaneView v = view();
  const auto letters = directionLetters(kind_);
  painter.setPen(palette().windowText().color());
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  painter.setFont(f);
  const QRectF r = v.area;
  // Each letter sits in a 20-pixel box within its margin strip, centred on the fitted area rather
  // than the widget, so it stays beside the plane when the plane is letterboxed.
  painter.drawText(QRectF(0, r.center().y() - 10, kMargin, 20), Qt::AlignCenter, letters[0]);
  painter.drawText(QRectF(width() - kMargin, r.center().y() - 10, kMargin, 20), Qt::AlignCenter, letters[1]);
  painter.drawText(QRectF(r.center().x() - 10, 0, 20, kMargin), Qt::AlignCenter, letters[2]);
  painter.drawText(QRectF(r.center().x() - 10, height() - kMargin, 20, kMargin), Qt::AlignCenter, letters[3]);
}

void PlaneWidget::mouseMoveEvent(QMouseEvent* event) {
  const auto pixel = pixelAt(event->position());
  emit hovered(pixel ? (*pixel)[0] : -1, pixel ? (*pixel)[1] : -1);
}

void PlaneWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const auto pixel = pixelAt(event->position())) emit clicked((*pixel)[0], (*pixel)[1]);
}

void PlaneWidget::leaveEvent(QEvent*) { emit hovered(-1, -1); }
