#pragma once
// The two vector pictures of the model reference window: the chest model with
// its dimensions a to d, and the table of those dimensions per phantom. They
// scale with their widget.
#include <QWidget>

namespace veltaro {

class ChestModelDrawing : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SizeTableDrawing : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One row of the size table, dimensions in cm.
struct PhantomSize {
  const char* name;   // as on the phantom option buttons
  double a, b, c, d;  // full width, full depth, distance of end centres, lung radius
};
extern const PhantomSize kPhantomSizes[4];

}  // namespace veltaro
