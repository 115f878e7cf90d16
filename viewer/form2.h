#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QRadioButton;
class QUrl;
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dose_cube.h"
#include "form2_layout.h"
#include "header_panel.h"
#include "phantom_outline.h"
#include "picture.h"
#include "result_reader.h"
#include "result_set_check.h"

class CompareWindow;
class ReportPreview;
class VoxelView;

namespace veltaro {
class MessageSink;
struct SharedValues;
}  // namespace veltaro

// The results viewer's behaviour (its controls are in form2_layout.h): lists
// the result files of the working directory,
// shows a run's conditions, loads a result file and draws its dose maps,
// profiles and phantom outline, and answers the mouse with doses.
//
// One instance lives for the whole program and is shown and hidden. Closing
// it by its window frame loses what it shows (as a freshly opened window),
// but the loaded doses, the selected slab and the shared values survive.
class Form2 : public QWidget {
  Q_OBJECT

 public:
  // `workingDirectory` is where the result files are listed and read.
  Form2(veltaro::SharedValues& shared, veltaro::MessageSink& messages, const QString& workingDirectory,
        QWidget* parent = nullptr);
  ~Form2() override;

  // Empties the window before it is shown from the start screen: refreshes
  // the file list, clears the pictures and read-outs, hides the hints and
  // disables "OK". The loaded doses and the read-out state stay.
  void resetForShow();

  // What a click on a name of the file list does (the name is resolved in
  // the working directory). False when the name is not listed.
  bool selectFile(const QString& name);

  // A click on the name followed by "OK": shows the header, loads the file
  // and draws it. False when the name is not listed or its header cannot be read.
  bool loadFile(const QString& name);

  // What a click on the sagittal map at the middle of the slab (1..20) does.
  void selectSlab(int slab);

  bool resultLoaded() const { return resultLoaded_; }
  int selectedSlab() const { return selectedSlab_; }
  const DoseCube& doseCube() const { return cube_; }
  // The line under the window that says what beside the loaded result is
  // not used, and why; empty when nothing is left out.
  QString notice() const;
  const Form2Layout& controls() const { return layout_; }
  // The phantom drawn and named: the chest phantom of the header's code, or
  // the described phantom the loaded run's record names.
  const PhantomOutline& phantom() const { return outline_; }
  // The lines last printed in the header panel, before wrapping.
  const QStringList& headerPanelText() const { return headerLines_; }
  // The same as drawn: the face and the rows.
  const HeaderPanelText& headerPanelRows() const { return headerRows_; }
  // The run record's strip below the window; empty while it is hidden.
  QString recordStripText() const;

  // The maps shown on the three axial pictures: the doses as designed, or
  // the relative uncertainty of each kind (offered only when the loaded
  // result has its uncertainty).
  enum class MapKind { Dose, RelativeUncertainty };
  void showMaps(MapKind kind);
  MapKind mapKind() const { return mapKind_; }
  // The scale tops of the uncertainty maps by kind (0 total, 1 primary, 2
  // scattered), per cent; NaN for a kind without uncertainty.
  std::array<double, 3> uncertaintyScales() const { return uncertaintyScales_; }
  // The computed primary's stated bound shown in place of its cells' own
  // stated errors, when the record gives one (a fraction).
  std::optional<double> primaryBound() const { return primaryBound_; }

  // The run record of the loaded result, when it belongs to it.
  const std::optional<RecordContent>& runRecord() const { return record_; }

  // Makes the report of the loaded result with the report tool and opens its
  // PDF. The tool is looked for beside this program unless told otherwise;
  // the opener defaults to the desktop's (tests give their own). The tool
  // runs in the background; the PDF is opened when it has finished.
  void setReportProgram(const QString& path) { reportProgram_ = path; }
  // How a made report is shown; false when no program opened it.
  void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
  void makeReport();
  // Compares the loaded result with another result file (a path; the
  // compare button asks for it with a file dialog) and shows the ratio
  // window. False, with a message, when the other file cannot be loaded.
  bool compareWith(const QString& otherPath);
  void setComparePicker(std::function<QString()> picker) { pickOther_ = std::move(picker); }
  CompareWindow* compareWindow() const { return compareWindow_.get(); }
  // The comparison report (the report tool with --compare) of the loaded
  // result and the one last compared with; the comparison window's button
  // asks for it. Shown as makeReport shows its report.
  void makeComparisonReport();
  // The first page of the last report made when no program opened its PDF.
  ReportPreview* reportPreview() const { return reportPreview_.get(); }

  // A voxel world's result (NAME.nrrd with the record of a voxel run) is
  // listed as "NAME.nrrd" over "（ボクセル世界の結果）"; choosing it opens the
  // voxel window.
  // False, with a message, when the dose volume cannot be read.
  bool openVoxelResult(const QString& fileName);
  VoxelView* voxelView() const { return voxelView_; }

  // A line control placed over one of the pictures (the blue cross-hair
  // and marker lines "Line10", "Line27".."Line33", and the fixed axes).
  const veltaro::Picture::OverlayLine& lineControl(const QString& name) const;

 signals:
  // The operator left the viewer by its exit sign or by closing the window.
  void backToStart();
  // The report tool has finished: its PDF (opened), or empty when it failed.
  void reportFinished(const QString& pdf);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void connectControls();
  void buildUncertaintyStrip();
  void forgetCompanions();
  void buildActionButtons();
  void buildNoticeLine();
  void buildRecordStrip();
  void showRecordStrip();
  void layOutStrips();
  void runReportTool(const QString& other, QPushButton* button);
  void printHeaderPanel(const ResultHeader& header);
  void drawAxialPictures();
  void loadUncertaintyBeside(const QString& name, const std::string& resultBytes);
  void setNotice(const QString& text);
  void showUncertainties(int column, int row);
  void clearUncertainties();

  void windowLoaded();
  void readSelectedHeader();
  void loadSelectedFile();
  void resetViewer();
  void leaveToStart();

  void showAxialReadout(double x, double y);
  void showProfileReadout(double x);
  void selectAxialPlane(double x);
  void showSagittalPosition(double x);

  void showDoses(int column, int row);
  void setLineVisible(const QString& name, bool visible);
  void moveVertical(const QString& name, double x);
  void moveHorizontal(const QString& name, double y);
  void clearTexts();
  void clearPictures(std::initializer_list<veltaro::Picture*> pictures);
  std::array<veltaro::Picture*, 3> axialPicturesByKind() const;

  veltaro::SharedValues& shared_;
  veltaro::MessageSink& messages_;
  const QString workingDirectory_;
  const Form2Layout layout_;

  DoseCube cube_;
  bool resultLoaded_ = false;
  int selectedSlab_ = 1;
  void takeDescribedPhantom(const std::filesystem::path& result, const RecordContent& record,
                            const ResultHeader& header, std::string* notice);
  void takeDescribedPhantomBeside(const std::filesystem::path& result, const ResultHeader& header);
  PhantomOutline outline_ = phantomOutline(1);
  QStringList headerLines_;
  HeaderPanelText headerRows_;
  QLabel* recordStrip_ = nullptr;
  double halfWidth_ = 0;  // mm, set when the profile plot is drawn

  // The standard uncertainty of each shown dose, when the loaded result's
  // companions belong to it (kind 0 NaN without the total's own file); its
  // labels stand right of the dose read-outs, outside the designed controls,
  // and stay hidden otherwise.
  std::unique_ptr<DoseCube> uncertainty_;
  // A computed primary's stated bound from the record (a fraction): its
  // uncertainty in `uncertainty_`, and what its read-out and map show.
  std::optional<double> primaryBound_;
  std::array<QLabel*, 3> uncertaintyLabels_{};  // primary, scattered, total
  // A strip below the designed window while the loaded result has its
  // uncertainty: the map switch and the relative uncertainty at the pointer.
  QWidget* uncertaintyStrip_ = nullptr;
  QRadioButton* doseMapsButton_ = nullptr;
  QRadioButton* uncertaintyMapsButton_ = nullptr;
  MapKind mapKind_ = MapKind::Dose;
  std::array<double, 3> uncertaintyScales_{};

  std::optional<RecordContent> record_;
  std::optional<ResultHeader> loadedHeader_;
  QString loadedName_;

  // Shown once a result is loaded, in the free corner right of the
  // definition's frame.
  QPushButton* reportButton_ = nullptr;
  QPushButton* compareButton_ = nullptr;
  QString reportProgram_;
  std::function<bool(const QUrl&)> openUrl_;
  std::function<QString()> pickOther_;
  std::unique_ptr<CompareWindow> compareWindow_;
  QString comparedWith_;  // the other result of the comparison window, a path
  std::unique_ptr<ReportPreview> reportPreview_;
  VoxelView* voxelView_ = nullptr;  // a child window, made when first needed

  // A strip added below the designed window only while there is a notice,
  // so that without one the window is exactly as designed.
  QLabel* noticeLine_ = nullptr;
  QSize designedSize_;
};
