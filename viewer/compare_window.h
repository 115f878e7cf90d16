#pragma once
// The viewer's comparison of the loaded result with another: the ratio of
// total dose other / loaded in the central axial slab and in the sagittal
// plane (white 1, red up to 2, blue down to 1/2, grey within 2 sigma), and
// the regions' ratios with their uncertainty, by the report's own logic.
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "ratio.h"
#include "run_data.h"

namespace maps {
struct BuiltPicture;
}
namespace veltaro {
class Picture;
}
class QLabel;
class QPushButton;
class QTableWidget;

class CompareWindow : public QWidget {
  Q_OBJECT

 public:
  // Takes both runs, loaded (run_data.h).
  CompareWindow(std::unique_ptr<RunData> run, std::unique_ptr<RunData> other, QWidget* parent = nullptr);
  ~CompareWindow() override;

  RunPairing pairing() const { return pairing_; }
  const std::array<std::optional<Ratio>, kRegionCount>& regionRatios() const { return ratios_; }
  // The ratio maps as drawn (empty for runs of different phantoms).
  const veltaro::Picture* axialRatioMap() const { return axial_; }
  const veltaro::Picture* sagittalRatioMap() const { return sagittal_; }
  QTableWidget* regionTable() const { return table_; }
  // "比較レポート": asks for the comparison report (the viewer makes it).
  QPushButton* reportButton() const { return reportButton_; }

 signals:
  void reportRequested();

 private:
  std::unique_ptr<RunData> run_, other_;
  RunPairing pairing_ = RunPairing::Unknown;
  std::array<std::optional<Ratio>, kRegionCount> ratios_;
  veltaro::Picture* axial_ = nullptr;
  veltaro::Picture* sagittal_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* reportButton_ = nullptr;
};
