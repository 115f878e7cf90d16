#pragma once
// A drawing area with user coordinates and retained drawing.
//
// The widget has a sunken border (2 pixels by default); inside it lies the
// client area, whose pixels are held in a retained QImage. Every primitive
// draws into that image at once; paintEvent only copies the image and then
// draws the overlay lines (line controls placed over the area) on top.
//
// User coordinates: setScale(left, top, right, bottom) gives the logical
// coordinates of the client area's top-left and bottom-right corners; y grows
// upward when bottom < top (likewise x may grow leftward). Until setScale is
// called, one unit is one pixel with (0, 0) at the top-left corner.
//
// Pixel mapping: with W x H client pixels, a user point (x, y) lies at the
// continuous pixel position cx = (x - left) * W / (right - left), and
// cy = (y - top) * H / (bottom - top), where pixel (i, j) covers [i, i+1) x
// [j, j+1). A point is drawn on pixel (round(cx), round(cy)), rounding halves
// upward; so with one unit a pixel, an integer user coordinate x lands on
// pixel x - left exactly, and a coordinate computed with a little floating
// error still lands on the intended pixel. toUser(i, j) is the exact inverse
// of the continuous mapping, i.e. the user coordinate of the pixel's top-left
// corner (mouse events report this for the pixel under the pointer).
//
// The pen (current position) follows the classic drawing model: pset, line,
// lineTo and the shapes' outlines leave it at the point they end on (circle
// and arc: at the centre); clear puts it at (left, top). Lines include both end
// pixels. Line width is in pixels; width 1 draws single-pixel lines and points.
// Drawing is aliased (no antialiasing): colours land on pixels unmixed.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QWidget>
#include <vector>

namespace veltaro {

class Picture : public QWidget {
  Q_OBJECT

 public:
  explicit Picture(QWidget* parent = nullptr);

  // Appearance.
  void setBorderWidth(int pixels);
  int borderWidth() const { return border_; }
  void setBackground(const QColor& colour);
  QColor background() const { return background_; }
  // The fore colour: colour of printed text and of shapes drawn without one.
  void setForeground(const QColor& colour) { foreground_ = colour; }
  QColor foreground() const { return foreground_; }
  void setTextFont(const QFont& font) { font_ = font; }
  QFont textFont() const { return font_; }
  void setLineWidth(int pixels);
  int lineWidth() const { return lineWidth_; }

  // Coordinates.
  void setScale(double left, double top, double right, double bottom);
  QSize clientSize() const;
  QPoint toPixel(double x, double y) const;
  QPointF toUser(double px, double py) const;

  // Drawing into the retained image.
  void clear();
  void moveTo(double x, double y) { pen_ = {x, y}; }
  QPointF pen() const { return pen_; }
  void pset(double x, double y, const QColor& colour);
  // Fast path for filling many cells: one pixel, no pen move, no line width.
  void setPixel(double x, double y, QRgb colour);
  void line(double x1, double y1, double x2, double y2, const QColor& colour);
  void lineTo(double x, double y, const QColor& colour);
  void rectangle(double x1, double y1, double x2, double y2, const QColor& colour);
  // Fills every pixel from corner to corner (both inclusive) directly.
  void fillRectangle(double x1, double y1, double x2, double y2, const QColor& colour);
  // Radius in horizontal user units; the circle stays round on screen.
  void circle(double x, double y, double radius, const QColor& colour);
  // Angles in radians, counter-clockwise on the screen from the direction of
  // increasing pixel x; the arc runs counter-clockwise from start to end.
  void arc(double x, double y, double radius, double start, double end, const QColor& colour);
  // Text in the fore colour with its top-left corner at the pen. Afterwards the
  // pen is at the left edge (x = left) one text line lower, as after a printed
  // line; with newLine false it stays on the line, just after the text.
  void print(const QString& text, bool newLine = true);
  // The height of a text line and the width of a text, as magnitudes in user
  // units, for placing texts.
  double textHeight() const;
  double textWidth(const QString& text) const;

  // Overlay lines, drawn over the image on screen but never into it.
  enum class Units { Pixels, User };  // Pixels: client-area pixel coordinates
  struct OverlayLine {
    QLineF line;
    Units units = Units::User;
    QColor colour = Qt::black;
    int width = 1;
    bool visible = true;
  };
  int addOverlayLine(const OverlayLine& overlay);
  void moveOverlayLine(int id, const QLineF& line);
  void setOverlayVisible(int id, bool visible);
  const OverlayLine& overlayLine(int id) const { return overlays_.at(static_cast<size_t>(id)); }
  int overlayCount() const { return static_cast<int>(overlays_.size()); }

  // The retained client-area image, and that image with the visible overlay
  // lines drawn on it (what the client area shows).
  const QImage& image() const;
  QImage composedImage() const;

 signals:
  void mouseMoved(double x, double y, Qt::MouseButtons buttons);
  void mousePressed(double x, double y, Qt::MouseButton button, Qt::MouseButtons buttons);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ensureImage() const;
  void changed();
  QPoint overlayPixel(const QPointF& point, Units units) const;
  void drawOverlays(QPainter& painter) const;
  QPen drawingPen(const QColor& colour) const;
  double pixelsPerUnitX() const;
  double pixelsPerUnitY() const;

  int border_ = 2;
  QColor background_ = Qt::white;
  QColor foreground_ = Qt::black;
  QFont font_;
  int lineWidth_ = 1;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  bool scaled_ = false;
  bool updatePending_ = false;
  QPointF pen_;
  mutable QImage image_;
  std::vector<OverlayLine> overlays_;
};

}  // namespace veltaro
