#pragma once
// The voxel window: a run in a voxel world (NAME.nrrd and what belongs to
// it) shown as three orthogonal planes through a crossing point (axial,
// coronal, sagittal) with the dose over the world's anatomy, the read-out
// at the pointer (position, dose with its 1 sigma, organ), the organ table
// with its uncertainties and the organs' dose-volume histograms. Opened from
// the results viewer's file list; texts in Japanese.
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "dose_volume_histogram.h"
#include "voxel_planes.h"
#include "voxel_scene.h"

class QButtonGroup;
class QLabel;
class QTableWidget;
class PlaneWidget;
class DvhWidget;

namespace veltaro {
class MessageSink;
}

class VoxelView : public QWidget {
  Q_OBJECT

 public:
  explicit VoxelView(veltaro::MessageSink& messages, QWidget* parent = nullptr);
  ~VoxelView() override;

  // Loads NAME.nrrd (a path) and shows it; the world is also looked for in
  // `dataDirectory`. False, with a message, when the dose volume cannot be read.
  bool open(const QString& dosePath, const QString& dataDirectory);

  const VoxelScene& scene() const { return *scene_; }
  bool loaded() const { return loaded_; }

  // The dose shown: 0 total, 1 primary, 2 scattered (as the radio buttons).
  void setComponent(int component);
  int component() const { return component_; }
  // The crossing point (a voxel of the scene's grid): the planes through it.
  void setCrossing(const std::array<int, 3>& voxel);
  const std::array<int, 3>& crossing() const { return crossing_; }
  // The read-out of a voxel, as the pointer gives it.
  void showReadout(const std::array<int, 3>& voxel);

  PlaneWidget* plane(PlaneKind kind) const;
  // The texts of the read-out lines and the notice, for tests.
  QString readoutText(const QString& objectName) const;
  QString notice() const;
  QTableWidget* organTable() const { return organTable_; }
  DvhWidget* dvhWidget() const { return dvhPicture_; }
  const std::vector<OrganDvh>& dvhCurves() const { return dvh_; }

 private:
  void buildControls();
  void redrawPlanes();
  void redrawDvh();
  void fillOrganTable();

  veltaro::MessageSink& messages_;
  std::unique_ptr<VoxelScene> scene_;
  bool loaded_ = false;
  int component_ = 0;
  std::array<int, 3> crossing_{0, 0, 0};
  std::array<PlaneWidget*, 3> planes_{};
  std::array<QLabel*, 3> planeCaptions_{};
  QLabel* title_ = nullptr;
  QLabel* runLine_ = nullptr;
  QButtonGroup* components_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* dose_ = nullptr;
  QLabel* uncertainty_ = nullptr;
  QLabel* organ_ = nullptr;
  QLabel* material_ = nullptr;
  QLabel* legend_ = nullptr;
  QTableWidget* organTable_ = nullptr;
  DvhWidget* dvhPicture_ = nullptr;
  QLabel* noticeLine_ = nullptr;
  std::vector<OrganDvh> dvh_;
  DvhLevels dvhLevels_;
};
