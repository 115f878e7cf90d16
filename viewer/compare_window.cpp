/*
 * Builds a top-level window that compares two runs. It takes ownership of both runs and works out
 * how they pair before anything else, because the pairing decides three things: the region ratios,
 * whether the map colours apply the noise test, and which region table fills the "other" column.
 * When both runs share a phantom, it shows axial and sagittal ratio maps with the phantom outline
 * and a colour scale; otherwise a note stands in their place. Below the maps come a pairing note
 * and a region table. The report button only re-emits its click as reportRequested for the owner
 * to act on.
 */
#include "compare_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "dose_maps.h"
#include "map_pictures.h"
#include "phantom_outline.h"
#include "run_ratio.h"
#include "shared_values.h"
#include "table_text.h"
#include "ui_fonts.h"
#include "viewer_texts.h"

using veltaro::Picture;

namespace {

QRgb colourOf(const Rgb& rgb) { return qRgb(rgb.red, rgb.green, rgb.blue); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The ratio scale: 1/2 (blue) at the bottom, 1 (white), 2 (red) at the top.
QPixmap ratioScale() {
  // The pixmap is 90 by 260 pixels: a 20 px colour bar 240 px tall, starting 10 px from the top,
  // with tick labels to its right.
  QPixmap pixmap(90, 260);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  const int top = 10, height = 240;
  for (int i = 0; i < height; ++i) {
    // Row i gets the colour of the ratio 2^(1 − 2i/239). So row 0 is 2, the midpoint is 1 and row
    // 239 is 0.5, which makes the bar logarithmic and symmetric about 1.
    const Rgb c = ratioColour(std::exp2(1.0 - 2.0 * i / (height - 1)));
    painter.fillRect(QRect(4, top + i, 20, 1), QColor(c.red, c.green, c.blue));
  }
  painter.setPen(Qt::black);
  painter.drawRect(QRect(4, top, 20, height));
  painter.setFont(veltaro::uiFont(QStringLiteral("Times New Roman"), 11.25));
  const struct {
    double at;
    const char* label;
  } ticks[] = {{0, "≥ 2"}, {0.25, "1.41"}, {0.5, "1"}, {0.75, "0.71"}, {1, "≤ 0.5"}};
  for (const auto& tick : ticks) {
    // A tick at 0.5 lands at y = 10 + int(0.5 × 239) = 129, and its label is centred on that line
    // in an 18 px box.
    const int y = top + int(tick.at * (height - 1));
    painter.drawLine(24, y, 29, y);
    painter.drawText(QRect(32, y - 9, 58, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(tick.label));
  }
  return pixmap;
}

}  // namespace

CompareWindow::CompareWindow(std::unique_ptr<RunData> run, std::unique_ptr<RunData> other, QWidget* parent)
    : QWidget(parent, Qt::Window), run_(std::move(run)), other_(std::move(other)) {
  setObjectName(QStringLiteral("CompareWindow"));
  const QString runName = QString::fromStdString(run_->result.filename().string());
  const QString otherName = QString::fromStdString(other_->result.filename().string());
  setWindowTitle(viewer_texts::compareWindowTitle(otherName, runName));
  // The ratios below depend on the pairing, so the pairing must be computed first.
  pairing_ = pairingOfRuns(*run_, *other_);
  ratios_ = ::regionRatios(*run_, *other_, pairing_);
  // For the same file the noise test is off, so a cell whose ratio is exactly 1 is drawn plain
  // white rather than in a noise grey.
  const bool noiseTest = pairing_ != RunPairing::SameFile;

  auto* layout = new QVBoxLayout(this);
  const QFont textFont = veltaro::uiFont(QStringLiteral("Times New Roman"), 12);
  auto* heading = new QLabel(viewer_texts::compareHeading(otherName, runName), this);
  heading->setFont(textFont);
  layout->addWidget(heading);

  const PhantomOutline& outline = run_->outline;
  // Maps are drawn only when the phantom keys match; otherwise the cells would not correspond and
  // a note explains why.
  const bool samePhantom = run_->phantomKey == other_->phantomKey;
  auto* mapsRow = new QWidget(this);
  auto* row = new QHBoxLayout(mapsRow);
  row->setContentsMargins(0, 0, 0, 0);
  if (samePhantom) {
    axial_ = maps::buildAxialMapPicture(mapsRow, 0, {}).picture;
    axial_->setObjectName(QStringLiteral("RatioAxialMap"));
    maps::axialCaption(*axial_)->setText(viewer_texts::ratioAxialCaption());
    maps::axialCaption(*axial_)->adjustSize();
    // The axial map is sampled at slab 1, and the sagittal map below is sampled at column 1.
    drawAxialCells(*axial_, [&](int column, int r) {
      return colourOf(ratioMapColour(*run_, *other_, column, 1, r, noiseTest));
    });
    // The outline is drawn after the cells so that it lies on top of them. Pi comes from a default
    // set of shared values.
    drawPhantomOutline(outline, veltaro::SharedValues{}.Pi, {axial_, axial_, axial_});
    sagittal_ = maps::buildSagittalMapPicture(mapsRow, {}).picture;
    sagittal_->setObjectName(QStringLiteral("RatioSagittalMap"));
    if (auto* caption = sagittal_->findChild<QLabel*>(QStringLiteral("Label23"))) {
      caption->setText(viewer_texts::ratioSagittalCaption());
      caption->adjustSize();
    }
    drawSagittalCells(*sagittal_, outline, [&](int slab, int r) {
      return colourOf(ratioMapColour(*run_, *other_, 1, slab, r, noiseTest));
    });
    for (Picture* picture : {axial_, sagittal_}) {
      // Fixing the minimum size stops the layout from shrinking the pictures below their drawn
      // size.
      picture->setMinimumSize(picture->size());
      row->addWidget(picture);
    }
    auto* scale = new QLabel(mapsRow);
    scale->setObjectName(QStringLiteral("RatioScale"));
    scale->setPixmap(ratioScale());
    row->addWidget(scale);
  } else {
    auto* note = new QLabel(viewer_texts::differentPhantoms(), mapsRow);
    note->setFont(textFont);
    row->addWidget(note);
  }
  layout->addWidget(mapsRow);

  auto* note = new QLabel(this);
  note->setObjectName(QStringLiteral("PairingNote"));
  note->setFont(textFont);
  note->setWordWrap(true);
  note->setText(viewer_texts::pairingNote(pairing_));
  layout->addWidget(note);

  table_ = new QTableWidget(kRegionCount, 4, this);
  table_->setObjectName(QStringLiteral("RegionRatios"));
  table_->setFont(textFont);
  table_->setHorizontalHeaderLabels({viewer_texts::regionColumn(), viewer_texts::loadedColumn(),
                                     viewer_texts::otherColumn(), viewer_texts::ratioColumn()});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // When both runs are the same file, both columns read the loaded run's regions.
  const RegionTable& otherRegions = pairing_ == RunPairing::SameFile ? run_->regions : other_->regions;
  // Rows for the regions either phantom has; a dash where one has not.
  int rows = 0;
  const QString dash = QStringLiteral("—");
  for (int r = 0; r < kRegionCount; ++r) {
    const auto at = std::size_t(r);
    const bool mine = run_->regions[at].present, theirs = otherRegions[at].present;
    // A region missing from both phantoms gets no row; one missing from only one phantom gets a
    // dash in that column and in the ratio column.
    if (!mine && !theirs) continue;
    const QStringList cells = {viewer_texts::regionName(r), mine ? qs(percentText(run_->regions[at].total)) : dash,
                               theirs ? qs(percentText(otherRegions[at].total)) : dash,
                               mine && theirs ? qs(ratioText(ratios_[at])) : dash};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(rows, c, item);
    }
    ++rows;
  }
  // The table starts with kRegionCount rows and only the filled rows are kept, so the skipped
  // regions leave no blank rows.
  table_->setRowCount(rows);
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  // The minimum height fits the header, every kept row at the first row's height, and 6 px of
  // margin, so the table shows without scrolling.
  table_->setMinimumHeight(table_->horizontalHeader()->height() + rows * table_->rowHeight(0) + 6);
  layout->addWidget(table_);

  reportButton_ = new QPushButton(viewer_texts::compareReportButton(), this);
  reportButton_->setObjectName(QStringLiteral("CompareReportButton"));
  reportButton_->setFont(textFont);
  connect(reportButton_, &QPushButton::clicked, this, &CompareWindow::reportRequested);
  layout->addWidget(reportButton_, 0, Qt::AlignRight);
}

CompareWindow::~CompareWindow() = default;
