#pragma once
// The voxel window's dose-volume histograms, drawn for the widget's size
// (maps/voxel_pictures' drawDvhPlot).
#include <QWidget>
#include <vector>

#include "dose_volume_histogram.h"
#include "voxel_pictures.h"

class DvhWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DvhWidget(QWidget* parent = nullptr);
  void setCurves(std::vector<OrganDvh> curves, DvhLevels levels, DvhPlotTexts texts);
  // Shown instead of curves (e.g. why there are none).
  void setMessage(const QString& message);
  const QString& message() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<OrganDvh> curves_;
  DvhLevels levels_;
  DvhPlotTexts texts_;
  QString message_;
};
