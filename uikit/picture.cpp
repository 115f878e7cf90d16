#include "picture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltaro {
namespace {

int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Qt measures arcs in sixteenths of a degree.
int sixteenthsOfDegree(double radians) {
  return static_cast<int>(std::lround(radians * 180.0 / std::numbers::pi * 16.0));
}

}  // namespace

Picture::Picture(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Picture::setBorderWidth(int pixels) {
  border_ = std::max(0, pixels);
  image_ = QImage();
  update();
}

void Picture::setBackground(const QColor& colour) {
  background_ = colour;
  update();
}

void Picture::setLineWidth(int pixels) { lineWidth_ = std::max(1, pixels); }

void Picture::setScale(double left, double top, double right, double bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  scaled_ = true;
}

QSize Picture::clientSize() const {
  return QSize(std::max(0, width() - 2 * border_), std::max(0, height() - 2 * border_));
}

double Picture::pixelsPerUnitX() const {
  if (!scaled_) return 1.0;
  return clientSize().width() / (right_ - left_);
}

double Picture::pixelsPerUnitY() const {
  if (!scaled_) return 1.0;
  return clientSize().height() / (bottom_ - top_);
}

QPoint Picture::toPixel(double x, double y) const {
  double left = scaled_ ? left_ : 0.0;
  double top = scaled_ ? top_ : 0.0;
  return QPoint(roundHalfUp((x - left) * pixelsPerUnitX()), roundHalfUp((y - top) * pixelsPerUnitY()));
}

QPointF Picture::toUser(double px, double py) const {
  double left = scaled_ ? left_ : 0.0;
  double top = scaled_ ? top_ : 0.0;
  return QPointF(left + px / pixelsPerUnitX(), top + py / pixelsPerUnitY());
}

void Picture::ensureImage() const {
  QSize size = clientSize();
  if (image_.size() == size && !image_.isNull()) return;
  QImage fresh(size, QImage::Format_RGB32);
  fresh.fill(background_);
  if (!image_.isNull()) {
    QPainter painter(&fresh);
    painter.drawImage(0, 0, image_);
  }
  image_ = fresh;
}

const QImage& Picture::image() const {
  ensureImage();
  return image_;
}

void Picture::clear() {
  ensureImage();
  image_.fill(background_);
  pen_ = scaled_ ? QPointF(left_, top_) : QPointF(0, 0);
  changed();
}

QPen Picture::drawingPen(const QColor& colour) const {
  QPen pen(colour, lineWidth_);
  pen.setCapStyle(lineWidth_ > 1 ? Qt::RoundCap : Qt::SquareCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Picture::setPixel(double x, double y, QRgb colour) {
  ensureImage();
  QPoint p = toPixel(x, y);
  if (p.x() < 0 || p.y() < 0 || p.x() >= image_.width() || p.y() >= image_.height()) return;
  reinterpret_cast<QRgb*>(image_.scanLine(p.y()))[p.x()] = colour;
  changed();
}

void Picture::pset(double x, double y, const QColor& colour) {
  pen_ = {x, y};
  if (lineWidth_ == 1) {
    setPixel(x, y, colour.rgb());
    return;
  }
  ensureImage();
  {
    QPainter painter(&image_);
    painter.setPen(drawingPen(colour));
    painter.drawPoint(toPixel(x, y));
  }
  changed();
}

void Picture::line(double x1, double y1, double x2, double y2, const QColor& colour) {
  ensureImage();
  {
    QPainter painter(&image_);
    painter.setPen(drawingPen(colour));
    QPoint a = toPixel(x1, y1);
    QPoint b = toPixel(x2, y2);
    if (a == b) {
      painter.drawPoint(a);
    } else {
      painter.drawLine(a, b);
    }
  }
  pen_ = {x2, y2};
  changed();
}

void Picture::lineTo(double x, double y, const QColor& colour) { line(pen_.x(), pen_.y(), x, y, colour); }

void Picture::rectangle(double x1, double y1, double x2, double y2, const QColor& colour) {
  ensureImage();
  {
    QPainter painter(&image_);
    QPen pen = drawingPen(colour);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    QPoint a = toPixel(x1, y1);
    QPoint b = toPixel(x2, y2);
    const QPoint corners[5] = {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y()), a};
    painter.drawPolyline(corners, 5);
  }
  pen_ = {x2, y2};
  changed();
}

void Picture::fillRectangle(double x1, double y1, double x2, double y2, const QColor& colour) {
  ensureImage();
  QPoint a = toPixel(x1, y1);
  QPoint b = toPixel(x2, y2);
  int xLow = std::max(0, std::min(a.x(), b.x()));
  int xHigh = std::min(image_.width() - 1, std::max(a.x(), b.x()));
  int yLow = std::max(0, std::min(a.y(), b.y()));
  int yHigh = std::min(image_.height() - 1, std::max(a.y(), b.y()));
  QRgb rgb = colour.rgb();
  for (int row = yLow; row <= yHigh; ++row) {
    QRgb* pixels = reinterpret_cast<QRgb*>(image_.scanLine(row));
    std::fill(pixels + xLow, pixels + xHigh + 1, rgb);
  }
  pen_ = {x2, y2};
  changed();
}

void Picture::circle(double x, double y, double radius, const QColor& colour) {
  arc(x, y, radius, 0.0, 2.0 * std::numbers::pi, colour);
}

void Picture::arc(double x, double y, double radius, double start, double end, const QColor& colour) {
  ensureImage();
  {
    QPainter painter(&image_);
    painter.setPen(drawingPen(colour));
    QPoint centre = toPixel(x, y);
    double r = std::fabs(radius * pixelsPerUnitX());
    QRectF box(centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r);
    double span = end - start;
    if (span <= 0.0) span += 2.0 * std::numbers::pi;
    if (span >= 2.0 * std::numbers::pi - 1e-12) {
      painter.drawEllipse(box);
    } else {
      painter.drawArc(box, sixteenthsOfDegree(start), sixteenthsOfDegree(span));
    }
  }
  pen_ = {x, y};
  changed();
}

double Picture::textHeight() const {
  QFontMetrics metrics(font_);
  return metrics.height() / std::fabs(pixelsPerUnitY());
}

double Picture::textWidth(const QString& text) const {
  QFontMetrics metrics(font_);
  return metrics.horizontalAdvance(text) / pixelsPerUnitX();
}

void Picture::print(const QString& text, bool newLine) {
  ensureImage();
  QFontMetrics metrics(font_);
  {
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(foreground_);
    QPoint corner = toPixel(pen_.x(), pen_.y());
    painter.drawText(QPoint(corner.x(), corner.y() + metrics.ascent()), text);
  }
  if (newLine) {
    pen_ = QPointF(scaled_ ? left_ : 0.0, pen_.y() + metrics.height() / pixelsPerUnitY());
  } else {
    pen_.setX(pen_.x() + metrics.horizontalAdvance(text) / pixelsPerUnitX());
  }
  changed();
}

int Picture::addOverlayLine(const OverlayLine& overlay) {
  overlays_.push_back(overlay);
  update();
  return static_cast<int>(overlays_.size()) - 1;
}

void Picture::moveOverlayLine(int id, const QLineF& line) {
  overlays_.at(static_cast<size_t>(id)).line = line;
  update();
}

void Picture::setOverlayVisible(int id, bool visible) {
  overlays_.at(static_cast<size_t>(id)).visible = visible;
  update();
}

QPoint Picture::overlayPixel(const QPointF& point, Units units) const {
  if (units == Units::Pixels) return QPoint(roundHalfUp(point.x()), roundHalfUp(point.y()));
  return toPixel(point.x(), point.y());
}

void Picture::drawOverlays(QPainter& painter) const {
  for (const OverlayLine& overlay : overlays_) {
    if (!overlay.visible) continue;
    QPen pen(overlay.colour, std::max(1, overlay.width));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    QPoint a = overlayPixel(overlay.line.p1(), overlay.units);
    QPoint b = overlayPixel(overlay.line.p2(), overlay.units);
    if (a == b) {
      painter.drawPoint(a);
    } else {
      painter.drawLine(a, b);
    }
  }
}

QImage Picture::composedImage() const {
  ensureImage();
  QImage composed = image_.copy();
  QPainter painter(&composed);
  drawOverlays(painter);
  return composed;
}

void Picture::changed() {
  // One repaint request until the next paint: drawing a map sets ~10^5 pixels.
  if (updatePending_) return;
  updatePending_ = true;
  update();
}

void Picture::paintEvent(QPaintEvent*) {
  updatePending_ = false;
  ensureImage();
  QPainter painter(this);
  // Sunken border: dark on the upper and left sides, light on the lower and right.
  int w = width();
  int h = height();
  const QColor shades[2][2] = {{QColor(160, 160, 160), QColor(255, 255, 255)},
                               {QColor(105, 105, 105), QColor(227, 227, 227)}};
  for (int ring = 0; ring < border_; ++ring) {
    const QColor& dark = shades[std::min(ring, 1)][0];
    const QColor& light = shades[std::min(ring, 1)][1];
    painter.setPen(dark);
    painter.drawLine(ring, ring, w - 1 - ring, ring);
    painter.drawLine(ring, ring, ring, h - 1 - ring);
    painter.setPen(light);
    painter.drawLine(ring, h - 1 - ring, w - 1 - ring, h - 1 - ring);
    painter.drawLine(w - 1 - ring, ring, w - 1 - ring, h - 1 - ring);
  }
  painter.translate(border_, border_);
  painter.setClipRect(QRect(QPoint(0, 0), image_.size()));
  painter.drawImage(0, 0, image_);
  drawOverlays(painter);
}

void Picture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ensureImage();
}

void Picture::mouseMoveEvent(QMouseEvent* event) {
  QPointF p = event->position() - QPointF(border_, border_);
  QPointF user = toUser(std::floor(p.x()), std::floor(p.y()));
  emit mouseMoved(user.x(), user.y(), event->buttons());
}

void Picture::mousePressEvent(QMouseEvent* event) {
  QPointF p = event->position() - QPointF(border_, border_);
  QPointF user = toUser(std::floor(p.x()), std::floor(p.y()));
  emit mousePressed(user.x(), user.y(), event->button(), event->buttons());
}

}  // namespace veltaro
