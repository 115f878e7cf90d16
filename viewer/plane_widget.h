#pragma once
// One plane of the voxel window: the picture of maps/voxel_pictures
// (dose over anatomy, "no data" hatched, the crossing lines), the patient's
// directions at its edges, and the mouse: the voxel under the pointer and a
// click to move the crossing there.
#include <QImage>
#include <QWidget>
#include <array>
#include <optional>

#include "voxel_pictures.h"
#include "voxel_planes.h"

class PlaneWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PlaneWidget(PlaneKind kind, QWidget* parent = nullptr);

  PlaneKind kind() const { return kind_; }
  // The plane to show and the crossing voxel's pixel in it.
  void setPlane(PlaneImage plane, std::optional<std::array<int, 2>> crossing);
  const PlaneImage& plane() const { return plane_; }
  // Where the plane lies in the widget (after the margins for the direction letters).
  PlaneView view() const;
  // The widget point of the centre of a plane pixel (for tests and the screenshot tool).
  QPoint pointOf(int column, int row) const;

  QSize sizeHint() const override { return {400, 300}; }
  QSize minimumSizeHint() const override { return {220, 170}; }

 signals:
  void hovered(int column, int row);  // the voxel under the pointer; (-1, -1) beyond the plane
  void clicked(int column, int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect pictureRect() const;
  std::optional<std::array<int, 2>> pixelAt(QPointF point) const;

  PlaneKind kind_;
  PlaneImage plane_;
  std::optional<std::array<int, 2>> crossing_;
  QImage picture_;  // drawn for the size it was last painted at
};
