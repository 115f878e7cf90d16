/*
 * Shows one voxel-world dose result in one window. The constructor builds every widget. open loads
 * the files into a new VoxelScene and replaces scene_ only on success, then fills the title, run
 * line, legend, notice, organ table, crossing point, planes, DVH and read-out in that order. After
 * that, three kinds of event change what is shown. Hovering a plane updates the read-out. Clicking
 * a plane moves crossing_ and redraws the three planes. Choosing a component redraws the planes,
 * the DVH and the read-out. scene_, component_, crossing_ and loaded_ are the state these paths
 * share, and the pointer handlers do nothing while loaded_ is false.
 */
#include "voxel_view.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "dvh_widget.h"
#include "message_sink.h"
#include "plane_widget.h"
#include "ui_fonts.h"
#include "voxel_notice.h"
#include "voxel_pictures.h"

namespace {

// Pixel size of the window font; the legend picture is drawn with the same size.
constexpr int kFontPixels = 13;
// Width in pixels of the legend picture, used both to compute its height and to draw it.
constexpr int kLegendWidth = 370;
// The DVH's dose axis ends where this share of the organs' voxels lies below.
constexpr double kDvhRangeShare = 0.999;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A number with `decimals` places, a minus sign that reads as one.
QString fixed(double value, int decimals) {
  // The 'f' format always gives exactly `decimals` places. Then only a leading ASCII hyphen is
  // swapped for U+2212, so -3 with 1 place becomes "−3.0".
  QString text = QString::number(value, 'f', decimals);
  if (text.startsWith(QLatin1Char('-'))) text.replace(0, 1, QStringLiteral("−"));
  return text;
}

// Places that show an uncertainty to two significant digits (and its value alike).
int decimalsFor(double sd) {
  // Zero, negative, NaN (the negated comparison is true for NaN) and infinite values all fall back
  // to 2 places.
  if (!(sd > 0) || !std::isfinite(sd)) return 2;
  // Two significant digits: for sd 0.25, log10 is −0.60 and floor is −1, so 1 − (−1) = 2 places,
  // giving "0.25". For sd 0.004 the floor is −3, giving 4 places ("0.0040"). For sd 15 the floor
  // is 1, giving 0 places. The result is clamped to 0 to 6.
  return std::clamp(1 - int(std::floor(std::log10(sd))), 0, 6);
}

// Indexed by component number, which is also the radio button's id. The names only end up in
// object names.
const char* const kComponentNames[3] = {"total", "primary", "scattered"};

QString componentJa(int c) {
  // Any number other than 1 or 2, including 0, reads as the total dose.
  switch (c) {
    case 1:
      return QStringLiteral("一次線");
    case 2:
      return QStringLiteral("散乱線");
    default:
      return QStringLiteral("全線量");
  }
}

QString planeNameJa(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::Axial:
      return QStringLiteral("体軸断面");
    case PlaneKind::Coronal:
      return QStringLiteral("冠状断面");
    case PlaneKind::Sagittal:
      return QStringLiteral("矢状断面");
  }
  return {};
}

QString sourceJa(const VoxelRunFacts& f) {
  // Four known source-path keywords get Japanese names. Any other value is shown as recorded, and
  // an empty one as "unknown".
  if (f.sourcePath == "continuous") return QStringLiteral("連続回転");
  if (f.sourcePath == "projections") return QStringLiteral("投影（等間隔の角度）");
  if (f.sourcePath == "fixed") return QStringLiteral("固定角");
  if (f.sourcePath == "helical") return QStringLiteral("らせん");
  return f.sourcePath.empty() ? QStringLiteral("不明") : qs(f.sourcePath);
}

// Order of the plane columns. The same index n selects planes_, planeCaptions_ and the kind passed
// to extractPlane.
constexpr PlaneKind kKinds[3] = {PlaneKind::Axial, PlaneKind::Coronal, PlaneKind::Sagittal};
// Indexed by PlaneAxes::fixed to name the axis held constant in a plane's caption.
const char* const kAxisNames[3] = {"x", "y", "z"};

}  // namespace

VoxelView::VoxelView(veltaro::MessageSink& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), messages_(messages), scene_(std::make_unique<VoxelScene>()) {
  setObjectName(QStringLiteral("VoxelView"));
  setWindowTitle(QStringLiteral("ボクセル世界の線量分布"));
  QFont f = veltaro::uiFont(QStringLiteral("メイリオ"), 10);
  f.setPixelSize(kFontPixels);
  setFont(f);
  // Must run before anything else, because every label pointer used later is set here.
  buildControls();
  resize(1360, 940);
}

VoxelView::~VoxelView() = default;

void VoxelView::buildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 8, 10, 8);
  outer->setSpacing(6);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("VoxelTitle"));
  QFont bold = font();
  bold.setPixelSize(16);
  bold.setBold(true);
  title_->setFont(bold);
  outer->addWidget(title_);
  runLine_ = new QLabel(this);
  runLine_->setObjectName(QStringLiteral("VoxelRun"));
  runLine_->setWordWrap(true);
  outer->addWidget(runLine_);

  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel(QStringLiteral("表示する線量："), this));
  components_ = new QButtonGroup(this);
  // Each button's id is its component number, so idClicked can pass the id straight to
  // setComponent.
  for (int c = 0; c < 3; ++c) {
    auto* button = new QRadioButton(componentJa(c), this);
    button->setObjectName(QStringLiteral("Component_%1").arg(QLatin1String(kComponentNames[c])));
    components_->addButton(button, c);
    choice->addWidget(button);
  }
  // Total is checked at first; open checks it again for each newly loaded result.
  components_->button(0)->setChecked(true);
  connect(components_, &QButtonGroup::idClicked, this, [this](int id) { setComponent(id); });
  choice->addSpacing(20);
  choice->addWidget(new QLabel(QStringLiteral("断面をクリックすると、その点を通る他の断面を表示します。"), this));
  choice->addStretch(1);
  outer->addLayout(choice);

  auto* planesRow = new QGridLayout;
  planesRow->setHorizontalSpacing(8);
  for (int n = 0; n < 3; ++n) {
    planeCaptions_[size_t(n)] = new QLabel(this);
    planeCaptions_[size_t(n)]->setObjectName(QStringLiteral("PlaneCaption%1").arg(n));
    planeCaptions_[size_t(n)]->setAlignment(Qt::AlignCenter);
    planesRow->addWidget(planeCaptions_[size_t(n)], 0, n);
    auto* plane = new PlaneWidget(kKinds[n], this);
    plane->setObjectName(QStringLiteral("Plane%1").arg(n));
    planes_[size_t(n)] = plane;
    planesRow->addWidget(plane, 1, n);
    // A negative column means the pointer left the image, and the read-out falls back to the
    // crossing voxel. Otherwise voxelAtPixel maps the pixel to a voxel and takes the coordinate
    // across the plane from crossing_.
    connect(plane, &PlaneWidget::hovered, this, [this, plane](int column, int row) {
      if (!loaded_) return;
      if (column < 0) {
        showReadout(crossing_);
        return;
      }
      showReadout(voxelAtPixel(scene_->grid, plane->kind(), crossing_, column, row));
    });
    // A click makes the voxel under the pointer the new crossing. setCrossing ignores voxels
    // outside the grid.
    connect(plane, &PlaneWidget::clicked, this, [this, plane](int column, int row) {
      if (!loaded_) return;
      setCrossing(voxelAtPixel(scene_->grid, plane->kind(), crossing_, column, row));
    });
  }
  planesRow->setRowStretch(1, 1);
  outer->addLayout(planesRow, 5);

  auto* lower = new QHBoxLayout;
  lower->setSpacing(10);
  auto* readoutBox = new QGroupBox(QStringLiteral("マウス位置の値"), this);
  auto* readout = new QVBoxLayout(readoutBox);
  // Takes the member pointer by reference so each call both creates the label and stores it in its
  // field.
  const auto addLine = [&](QLabel*& label, const char* name) {
    label = new QLabel(readoutBox);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // Lets the read-out text be selected and copied, but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout->addWidget(label);
  };
  addLine(position_, "VoxelPosition");
  addLine(dose_, "VoxelDose");
  addLine(uncertainty_, "VoxelUncertainty");
  addLine(organ_, "VoxelOrgan");
  addLine(material_, "VoxelMaterial");
  legend_ = new QLabel(readoutBox);
  legend_->setObjectName(QStringLiteral("VoxelLegend"));
  readout->addWidget(legend_);
  readout->addStretch(1);
  readoutBox->setMinimumWidth(370);
  readoutBox->setMaximumWidth(420);
  lower->addWidget(readoutBox);

  auto* tableBox = new QGroupBox(QStringLiteral("臓器線量（空気カーマ比 %、不確かさは 1σ）"), this);
  auto* tableLayout = new QVBoxLayout(tableBox);
  // Starts with no rows; fillOrganTable sets the count. Columns: organ, mass, dose, 1σ, relative
  // 1σ.
  organTable_ = new QTableWidget(0, 5, tableBox);
  organTable_->setObjectName(QStringLiteral("OrganTable"));
  organTable_->setHorizontalHeaderLabels({QStringLiteral("臓器"), QStringLiteral("質量 (g)"),
                                          QStringLiteral("線量 (%)"), QStringLiteral("1σ (%)"),
                                          QStringLiteral("相対 1σ (%)")});
  organTable_->verticalHeader()->hide();
  organTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  organTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int c = 0; c < 5; ++c) organTable_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  organTable_->horizontalHeader()->setStretchLastSection(true);
  tableLayout->addWidget(organTable_);
  lower->addWidget(tableBox, 4);

  auto* dvhBox = new QGroupBox(QStringLiteral("線量体積ヒストグラム（DVH、累積）"), this);
  auto* dvhLayout = new QVBoxLayout(dvhBox);
  dvhPicture_ = new DvhWidget(dvhBox);
  dvhPicture_->setObjectName(QStringLiteral("DvhPlot"));
  dvhLayout->addWidget(dvhPicture_);
  lower->addWidget(dvhBox, 5);
  outer->addLayout(lower, 3);

  // Hidden until open finds at least one thing left out; its pale background sets it apart from
  // the read-out.
  noticeLine_ = new QLabel(this);
  noticeLine_->setObjectName(QStringLiteral("VoxelNotice"));
  noticeLine_->setWordWrap(true);
  noticeLine_->setContentsMargins(8, 3, 8, 3);
  noticeLine_->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(255, 244, 200); }"));
  noticeLine_->hide();
  outer->addWidget(noticeLine_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("閉じる"), this);
  close->setObjectName(QStringLiteral("VoxelClose"));
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  buttons->addWidget(close);
  outer->addLayout(buttons);
}

// Loads into a local scene first. On failure the message is shown and false is returned, and the
// scene and loaded_ from any earlier open are left as they were.
bool VoxelView::open(const QString& dosePath, const QString& dataDirectory) {
  auto scene = std::make_unique<VoxelScene>();
  // Passes an absolute filesystem path, so the loader does not depend on the working directory.
  const std::string problem =
      loadVoxelScene(QFileInfo(dosePath).filesystemAbsoluteFilePath(), dataDirectory.toStdString(), *scene);
  if (!problem.empty()) {
    messages_.show(QStringLiteral("線量ファイル %1 を読めません：%2").arg(QFileInfo(dosePath).fileName(), qs(problem)),
                   veltaro::MessageIcon::Exclamation);
    return false;
  }
  scene_ = std::move(scene);
  loaded_ = true;
  const VoxelScene& s = *scene_;
  setWindowTitle(QStringLiteral("ボクセル世界の線量分布 — %1").arg(qs(s.doseName)));
  title_->setText(QStringLiteral("%1　（ボクセル世界の計算結果）").arg(qs(s.doseName)));

  // The English locale adds thousands separators to the history count, so 1000000 reads
  // "1,000,000".
  const QLocale english(QLocale::English);
  QStringList run;
  // The world line has three forms: full sizes when the world description loaded, only the
  // recorded name when it did not, or "unknown" when neither is known.
  if (s.world)
    run << QStringLiteral("ボクセル世界：%1（%2、%3 × %4 × %5 ボクセル、%6 × %7 × %8 mm）")
               .arg(qs(s.world->name), qs(s.worldPath.filename().string()))
               .arg(s.world->nx)
               .arg(s.world->ny)
               .arg(s.world->nz)
               .arg(s.world->voxelMm[0])
               .arg(s.world->voxelMm[1])
               .arg(s.world->voxelMm[2]);
  else if (!s.facts.worldName.empty())
    run << QStringLiteral("ボクセル世界：%1（記述ファイルは使えません）").arg(qs(s.facts.worldName));
  else
    run << QStringLiteral("ボクセル世界：不明");
  run << QStringLiteral("線量セル：%1 × %2 × %3（%4 × %5 × %6 mm）")
             .arg(s.doseGrid.n[0])
             .arg(s.doseGrid.n[1])
             .arg(s.doseGrid.n[2])
             .arg(s.doseGrid.voxelMm[0])
             .arg(s.doseGrid.voxelMm[1])
             .arg(s.doseGrid.voxelMm[2]);
  // Histories, seed, estimator and source come from the run record, so they are listed only when a
  // record was read. Each optional fact is skipped when absent.
  if (s.record) {
    if (s.facts.historiesRun)
      run << QStringLiteral("ヒストリー数：%1").arg(english.toString(qlonglong(*s.facts.historiesRun)));
    if (s.facts.seed) run << QStringLiteral("シード：%1").arg(qulonglong(*s.facts.seed));
    if (!s.facts.estimator.empty()) run << QStringLiteral("推定法：%1").arg(qs(s.facts.estimator));
    run << QStringLiteral("線源：%1").arg(sourceJa(s.facts));
  }
  runLine_->setText(run.join(QStringLiteral("　／　")));

  // A negative index from component() means the volume lacks that component, and its button is
  // disabled.
  components_->button(1)->setEnabled(s.component("primary") >= 0);
  components_->button(2)->setEnabled(s.component("scattered") >= 0);
  // component_ takes the scene's index of the total, or 0 when there is none. Button 0 is checked
  // either way.
  component_ = std::max(0, s.component("total"));
  components_->button(0)->setChecked(true);

  const VoxelLegendTexts legendTexts{
      QStringLiteral("線量（空気カーマ比 %）：解剖（灰色）に重ねて表示"),
      QStringLiteral("斜線：データなし（線量格子の外、または値なし）。0 % ではありません。")};
  legend_->setPixmap(QPixmap::fromImage(drawVoxelLegend(
      QSize(kLegendWidth, voxelLegendHeight(kLegendWidth, legendTexts, kFontPixels)), legendTexts, kFontPixels)));

  // With nothing left out the text is empty and the line stays hidden.
  const QString notice = leftOutNoticeJa(s.leftOut, qs(s.recordName));
  noticeLine_->setText(notice);
  noticeLine_->setVisible(!notice.isEmpty());

  // Order matters: the crossing must be set before the planes and read-out use it. The DVH and
  // table depend only on the scene and component.
  fillOrganTable();
  crossing_ = centralVoxel(s);
  redrawPlanes();
  redrawDvh();
  showReadout(crossing_);
  return true;
}

// Numbers outside 0 to 2 are ignored. Checking the button keeps the radio group in step when this
// is called from code. Before a load only the choice is kept. The organ table is not redrawn
// because it does not depend on the component.
void VoxelView::setComponent(int component) {
  if (component < 0 || component > 2) return;
  component_ = component;
  if (auto* button = components_->button(component)) button->setChecked(true);
  if (!loaded_) return;
  redrawPlanes();
  redrawDvh();
  showReadout(crossing_);
}

void VoxelView::setCrossing(const std::array<int, 3>& voxel) {
  // Voxels outside the scene's grid are ignored. The DVH is not redrawn because it does not depend
  // on the crossing.
  if (!loaded_ || !scene_->grid.inside(voxel)) return;
  crossing_ = voxel;
  redrawPlanes();
  showReadout(voxel);
}

PlaneWidget* VoxelView::plane(PlaneKind kind) const {
  // Searches by the widget's own kind, so the result does not depend on column order.
  for (PlaneWidget* p : planes_)
    if (p->kind() == kind) return p;
  return nullptr;
}

void VoxelView::redrawPlanes() {
  const VoxelScene& s = *scene_;
  for (int n = 0; n < 3; ++n) {
    // Each plane goes through crossing_ along its fixed axis. The caption shows that axis and the
    // plane's position to 0.1 mm.
    PlaneImage image = extractPlane(s, kKinds[n], component_, crossing_);
    const PlaneAxes axes = planeAxes(kKinds[n]);
    planeCaptions_[size_t(n)]->setText(
        QStringLiteral("%1　%2 = %3 mm")
            .arg(planeNameJa(kKinds[n]), QLatin1String(kAxisNames[axes.fixed]), fixed(image.positionMm, 1)));
    // The crossing's pixel in this plane, passed with the image for the widget to mark.
    const auto pixel = pixelOfVoxel(s.grid, kKinds[n], crossing_);
    planes_[size_t(n)]->setPlane(std::move(image), pixel);
  }
}

void VoxelView::redrawDvh() {
  const VoxelScene& s = *scene_;
  // Without the world's grid there are no organs. The curves are cleared so dvhCurves() is empty,
  // and the widget shows a message instead.
  if (!s.worldGrid) {
    dvh_.clear();
    dvhPicture_->setMessage(QStringLiteral("ボクセル世界が使えないため、臓器の DVH は表示できません。"));
    return;
  }
  // The dose axis ends at the dose that 99.9 % of organ voxels lie below, so a few hot voxels do
  // not squeeze the curves. The levels and curves are recomputed for the current component.
  dvhLevels_ = dvhLevelsUpTo(organDoseQuantile(s, component_, kDvhRangeShare));
  dvh_ = organDvhs(s, component_, dvhLevels_);
  dvhPicture_->setCurves(
      dvh_, dvhLevels_,
      {QStringLiteral("%1（空気カーマ比 %）").arg(componentJa(component_)), QStringLiteral("体積 (%)"), QString()});
}

void VoxelView::fillOrganTable() {
  const VoxelScene& s = *scene_;
  // Setting zero rows first drops the old items before the new row count is set.
  organTable_->setRowCount(0);
  organTable_->setRowCount(int(s.organRows.size()));
  const QLocale english(QLocale::English);
  for (size_t r = 0; r < s.organRows.size(); ++r) {
    const OrganRow& row = s.organRows[r];
    // Dose and sd share the sd's places. For a Liver row of 20.50 ± 0.25, decimalsFor(0.25) is 2,
    // and the relative value is 100 × 0.25 / 20.50 = 1.22.
    const int decimals = decimalsFor(row.percentAirKermaSd);
    // A dash replaces the relative sd when the dose is not positive, avoiding a division by zero.
    const QString relative = row.percentAirKerma > 0
                                 ? QString::number(100.0 * row.percentAirKermaSd / row.percentAirKerma, 'f', 2)
                                 : QStringLiteral("—");
    const QStringList cells = {qs(row.organ), english.toString(row.massG, 'f', 1), fixed(row.percentAirKerma, decimals),
                               fixed(row.percentAirKermaSd, decimals), relative};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
      organTable_->setItem(int(r), c, item);
    }
  }
  organTable_->resizeRowsToContents();
}

// Does nothing before a load. readoutAt gives the position, dose, sd, organ and material of the
// voxel for the current component.
void VoxelView::showReadout(const std::array<int, 3>& voxel) {
  if (!loaded_) return;
  const VoxelScene& s = *scene_;
  const VoxelReadout r = readoutAt(s, component_, voxel);
  position_->setText(QStringLiteral("位置（LPS）：x = %1 mm、y = %2 mm、z = %3 mm\nボクセル (%4, %5, %6)")
                         .arg(fixed(r.positionMm[0], 1), fixed(r.positionMm[1], 1), fixed(r.positionMm[2], 1))
                         .arg(voxel[0])
                         .arg(voxel[1])
                         .arg(voxel[2]));
  // A non-finite dose means no data. cellAt separates a cell that exists but has no value from a
  // voxel outside the dose grid.
  if (!std::isfinite(r.dose)) {
    dose_->setText(
        QStringLiteral("%1：データなし（%2）")
            .arg(componentJa(component_), s.cellAt(voxel) ? QStringLiteral("値なし") : QStringLiteral("線量格子の外")));
    uncertainty_->setText(QStringLiteral("不確かさ (1σ)：—"));
  } else {
    // The dose gets the same places as its sd: a dose of 10.11 with sd 0.10 shows both with 2
    // places, and relative 100 × 0.10 / 10.11 = 1.0 %.
    const int decimals = std::isfinite(r.sd) ? decimalsFor(r.sd) : 2;
    dose_->setText(QStringLiteral("%1：%2 %（空気カーマ比）").arg(componentJa(component_), fixed(r.dose, decimals)));
    if (std::isfinite(r.sd))
      uncertainty_->setText(QStringLiteral("不確かさ (1σ)：± %1 %（相対 %2）")
                                .arg(fixed(r.sd, decimals), r.dose > 0 ? QStringLiteral("%1 %").arg(QString::number(
                                                                             100.0 * r.sd / r.dose, 'f', 1))
                                                                       : QStringLiteral("—")));
    else
      uncertainty_->setText(QStringLiteral("不確かさ (1σ)：不明（%1 が使えません）")
                                .arg(qs(voxelCompanionName(s.doseName, kVoxelSdEnding))));
  }
  // Without the world, the organ is unknown and the material line is blank.
  if (!s.hasWorld()) {
    organ_->setText(QStringLiteral("臓器：不明（ボクセル世界が使えません）"));
    material_->setText(QString());
  } else {
    organ_->setText(QStringLiteral("臓器：%1").arg(r.organ ? qs(r.organName) : QStringLiteral("なし")));
    const float density = s.densityAt(voxel);
    // Density is shown with 'g' and 4 significant digits, so trailing zeros are dropped.
    material_->setText(
        QStringLiteral("材料：%1（密度 %2 g/cm³）").arg(qs(r.material), QString::number(density, 'g', 4)));
  }
}

QString VoxelView::readoutText(const QString& objectName) const {
  // Looks up any child label by object name; an unknown name gives an empty string.
  const auto* label = findChild<QLabel*>(objectName);
  return label ? label->text() : QString();
}

// A hidden line counts as no notice, even if it still holds text.
QString VoxelView::notice() const { return noticeLine_->isHidden() ? QString() : noticeLine_->text(); }
