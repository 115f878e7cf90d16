#include "form2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <optional>

#include "dose_maps.h"
#include "header_panel.h"
#include "message_sink.h"
#include "number_format.h"
#include "readout.h"
#include "result_reader.h"
#include "shared_values.h"
#include "ui_fonts.h"
#include "uncertainty.h"

using veltaro::Picture;

namespace {

QString text(double value) { return QString::fromStdString(veltaro::formatPlain(value)); }

QString percent(double fraction) { return QString::fromStdString(veltaro::formatNumber(100.0 * fraction, "##0.0")); }

// Why a path given as a result file is not read, for the operator.
QString resultFileRefusal(const ResultFileCheck& check) {
  const QLocale english(QLocale::English);
  switch (check.kind) {
    case ResultFileKind::Missing:
      return QStringLiteral("ファイルがありません。");
    case ResultFileKind::Directory:
      return QStringLiteral("ファイルではなくフォルダです。");
    case ResultFileKind::Fifo:
      return QStringLiteral("ファイルではなく名前付きパイプ（FIFO）です。");
    case ResultFileKind::OtherKind:
      return QStringLiteral("ファイルではなくデバイスかソケットです。");
    case ResultFileKind::TooLarge:
      return QStringLiteral(
                 "大きさが %1 バイトあり、結果ファイル（%2 "
                 "バイト）よりはるかに大きいので、結果ファイルではありません。")
          .arg(english.toString(qulonglong(check.size)), english.toString(qulonglong(resultFileLayoutBytes)));
    case ResultFileKind::File:
      break;
  }
  return QString();
}

}  // namespace

Form2::Form2(veltaro::SharedValues& shared, veltaro::MessageSink& messages, const QString& workingDirectory,
             QWidget* parent)
    : QWidget(parent, Qt::Window),
      shared_(shared),
      messages_(messages),
      workingDirectory_(workingDirectory),
      layout_(buildForm2Layout(*this)) {
  connectControls();
  buildUncertaintyLabels();
  buildNoticeLine();
  windowLoaded();
}

void Form2::connectControls() {
  connect(layout_.fileList, &QListWidget::itemClicked, this, [this] { readSelectedHeader(); });
  connect(layout_.fileList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Keyboard moves select a file as a click does; mouse clicks are
    // handled by itemClicked once the button is released.
    if (row >= 0 && QApplication::mouseButtons() == Qt::NoButton) readSelectedHeader();
  });
  connect(layout_.okButton, &QPushButton::clicked, this, [this] { loadSelectedFile(); });
  connect(layout_.exitButton, &QPushButton::clicked, this, [this] { leaveToStart(); });
  connect(layout_.resetButton, &QPushButton::clicked, this, [this] { resetViewer(); });
  for (Picture* map : {layout_.primaryMap, layout_.scatteredMap, layout_.totalMap})
    connect(map, &Picture::mouseMoved, this, [this](double x, double y) { showAxialReadout(x, y); });
  connect(layout_.profilePlot, &Picture::mouseMoved, this, [this](double x, double) { showProfileReadout(x); });
  connect(layout_.sagittalMap, &Picture::mouseMoved, this, [this](double x, double) { showSagittalPosition(x); });
  connect(layout_.sagittalMap, &Picture::mousePressed, this, [this](double x, double) { selectAxialPlane(x); });
}

void Form2::paintEvent(QPaintEvent*) { paintForm2Shapes(*this); }

const Picture::OverlayLine& Form2::lineControl(const QString& name) const {
  const Form2Layout::LineControl control = layout_.lines.value(name);
  return control.picture->overlayLine(control.id);
}

void Form2::setLineVisible(const QString& name, bool visible) {
  const Form2Layout::LineControl control = layout_.lines.value(name);
  control.picture->setOverlayVisible(control.id, visible);
}

void Form2::moveVertical(const QString& name, double x) {
  const Form2Layout::LineControl control = layout_.lines.value(name);
  QLineF line = control.picture->overlayLine(control.id).line;
  line.setP1({x, line.y1()});
  line.setP2({x, line.y2()});
  control.picture->moveOverlayLine(control.id, line);
}

void Form2::moveHorizontal(const QString& name, double y) {
  const Form2Layout::LineControl control = layout_.lines.value(name);
  QLineF line = control.picture->overlayLine(control.id).line;
  line.setP1({line.x1(), y});
  line.setP2({line.x2(), y});
  control.picture->moveOverlayLine(control.id, line);
}

namespace {

const char* const crossHairLines[] = {"Line27", "Line28", "Line29", "Line30", "Line31", "Line32", "Line33"};

}  // namespace

void Form2::windowLoaded() {
  drawColourScale(*layout_.colourScale);
  setLineVisible(QStringLiteral("Line10"), false);
  for (const char* name : crossHairLines) setLineVisible(name, false);
  resultLoaded_ = false;
}

void Form2::resetForShow() {
  layout_.fileList->clear();
  const QStringList names =
      QDir(workingDirectory_).entryList({QStringLiteral("*.dos3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  layout_.fileList->addItems(names);
  clearPictures({layout_.headerPanel, layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.profilePlot,
                 layout_.sagittalMap});
  clearTexts();
  setNotice({});
  for (QLabel* hint : layout_.hints) hint->hide();
  layout_.okButton->setEnabled(false);
}

bool Form2::selectFile(const QString& name) {
  const auto items = layout_.fileList->findItems(name, Qt::MatchExactly);
  if (items.isEmpty()) return false;
  const QSignalBlocker blocker(layout_.fileList);
  layout_.fileList->setCurrentItem(items.front());
  readSelectedHeader();
  return true;
}

bool Form2::loadFile(const QString& name) {
  if (!selectFile(name) || !layout_.okButton->isEnabled()) return false;
  loadSelectedFile();
  return true;
}

void Form2::selectSlab(int slab) { selectAxialPlane(5.0 * slab - 2.0); }

void Form2::readSelectedHeader() {
  const QListWidgetItem* item = layout_.fileList->currentItem();
  if (!item) return;
  const QString name = item->text();
  const std::filesystem::path path = QDir(workingDirectory_).filePath(name).toStdString();
  const ResultFileCheck check = checkResultFile(path);
  const auto header = check.kind == ResultFileKind::File ? readResultHeader(path) : std::nullopt;
  if (!header) {
    // Nothing of the window changes, but "OK" must not load a file whose
    // header could not be read.
    layout_.okButton->setEnabled(false);
    messages_.show(check.kind == ResultFileKind::File
                       ? QStringLiteral("ファイル %1 の条件（先頭の 7 行）を読めません。").arg(name)
                       : QStringLiteral("ファイル %1 を読みません：%2").arg(name, resultFileRefusal(check)),
                   veltaro::MessageIcon::Exclamation);
    return;
  }
  shared_.PhantomCode = short(header->phantomCode);
  shared_.LungDensity = header->lungDensity;
  outline_ = phantomOutline(header->phantomCode);

  Picture& panel = *layout_.headerPanel;
  panel.clear();
  for (const QString& line : headerPanelLines(*header)) panel.print(line);
  layout_.okButton->setEnabled(true);
}

void Form2::loadSelectedFile() {
  const QListWidgetItem* item = layout_.fileList->currentItem();
  if (!item) return;
  const QString name = item->text();
  // Disabled at once, so that the load cannot be started twice.
  layout_.okButton->setEnabled(false);
  std::string bytes;
  const DoseLoad load = loadResultFile(QDir(workingDirectory_).filePath(name).toStdString(), cube_, &bytes);

  clearPictures({layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.profilePlot, layout_.sagittalMap});
  drawAxialMaps(cube_, 1, axialPicturesByKind());
  drawPhantomOutline(outline_, shared_.Pi, axialPicturesByKind());
  layout_.axialPlane->setText(QString::fromStdString(slabRangeText(1)));
  drawSagittalMap(cube_, outline_, *layout_.sagittalMap);
  selectedSlab_ = 1;
  halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *layout_.profilePlot);
  moveVertical(QStringLiteral("Line10"), 0);
  setLineVisible(QStringLiteral("Line10"), true);
  for (QLabel* hint : layout_.hints) hint->show();
  resultLoaded_ = true;
  loadUncertaintyBeside(name, bytes);

  const QLocale english(QLocale::English);
  if (load.file.kind != ResultFileKind::File) {
    messages_.show(QStringLiteral("ファイル %1 を読みません：%2").arg(name, resultFileRefusal(load.file)),
                   veltaro::MessageIcon::Exclamation);
  } else if (load.read < DoseCube::valuesInFile) {
    QString detail;
    if (load.unreadable > 0)
      detail +=
          QStringLiteral("%1 個の値は数値として読めませんでした。").arg(english.toString(qulonglong(load.unreadable)));
    if (load.missing() > 0)
      detail += QStringLiteral("%1 個の値はファイルにありません。").arg(english.toString(qulonglong(load.missing())));
    messages_.show(QStringLiteral("ファイル %1 は不完全です。%2 個の線量値のうち %3 個を読みました。%4"
                                  "読めなかった値は 0 として表示しています。")
                       .arg(name)
                       .arg(english.toString(qulonglong(DoseCube::valuesInFile)))
                       .arg(english.toString(qulonglong(load.read)))
                       .arg(detail),
                   veltaro::MessageIcon::Exclamation);
  }
}

void Form2::resetViewer() {
  clearTexts();
  clearPictures({layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.headerPanel, layout_.profilePlot,
                 layout_.sagittalMap});
  moveVertical(QStringLiteral("Line10"), 0);
  setLineVisible(QStringLiteral("Line10"), false);
  for (const char* name : crossHairLines) setLineVisible(name, false);
  layout_.okButton->setEnabled(false);
  resultLoaded_ = false;
  setNotice({});
}

void Form2::leaveToStart() {
  emit backToStart();
  hide();
}

// Closing by the frame ends this window's life as the operator sees it:
// whatever it showed is gone, and the next opening starts as a new window.
void Form2::closeEvent(QCloseEvent* event) {
  event->accept();
  emit backToStart();
  clearTexts();
  clearPictures({layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.headerPanel, layout_.profilePlot,
                 layout_.sagittalMap});
  layout_.fileList->clear();
  layout_.okButton->setEnabled(false);
  moveVertical(QStringLiteral("Line10"), 0);
  setNotice({});
  windowLoaded();
}

void Form2::clearTexts() {
  for (QLineEdit* box : {layout_.primaryDose, layout_.scatteredDose, layout_.totalDose, layout_.axialPlane,
                         layout_.pointerX, layout_.sagittalPosition, layout_.pointerZ})
    box->clear();
  clearUncertainties();
}

// Hidden until a result with its uncertainty is loaded. Each stands in the
// free strip between a dose row's "%" label and the profile plot, so the
// designed controls keep their places. The strip is narrow: a narrow face,
// made smaller for a text that would not fit (see showUncertainties).
void Form2::buildUncertaintyLabels() {
  const int tops[] = {8040, 8520, 9000};
  const int heights[] = {345, 345, 375};
  QFont font(QStringLiteral("Liberation Sans Narrow"));
  font.setPixelSize(12);
  for (std::size_t n = 0; n < 3; ++n) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Uncertainty%1").arg(n + 1));
    label->setFont(font);
    label->setGeometry(veltaro::twipsRect(15210, tops[n], 510, heights[n]));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->hide();
    uncertaintyLabels_[n] = label;
  }
}

// Companions are used only when the run record beside the result names
// their digests and that of the result as it was read: a .sd3 left by
// another run never lends its sigma to this result.
void Form2::loadUncertaintyBeside(const QString& name, const std::string& resultBytes) {
  const std::filesystem::path path = QDir(workingDirectory_).filePath(name).toStdString();
  const ResultSetCheck set = checkResultSet(path, resultBytes);
  std::string notice = set.verdict.notice;
  if (!uncertainty_) uncertainty_ = std::make_unique<DoseCube>();
  const UncertaintyLoad load = loadUncertainty(set, resultBytes, *uncertainty_);
  appendNotice(notice, load.notice);
  if (!load.any()) uncertainty_.reset();
  for (QLabel* label : uncertaintyLabels_) label->setVisible(load.any());
  setNotice(QString::fromStdString(notice));
}

void Form2::buildNoticeLine() {
  designedSize_ = size();
  noticeLine_ = new QLabel(this);
  noticeLine_->setObjectName(QStringLiteral("ResultSetNotice"));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(13);
  noticeLine_->setFont(font);
  noticeLine_->setWordWrap(true);
  noticeLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  noticeLine_->setContentsMargins(8, 2, 8, 2);
  noticeLine_->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(255, 244, 200); }"));
  noticeLine_->hide();
}

QString Form2::notice() const { return noticeLine_->isHidden() ? QString() : noticeLine_->text(); }

void Form2::setNotice(const QString& text) {
  if (text.isEmpty()) {
    noticeLine_->clear();
    noticeLine_->hide();
    setFixedSize(designedSize_);
    return;
  }
  noticeLine_->setText(text);
  const int width = designedSize_.width();
  const int height = noticeLine_->heightForWidth(width);
  noticeLine_->setGeometry(0, designedSize_.height(), width, height);
  setFixedSize(width, designedSize_.height() + height);
  noticeLine_->show();
}

void Form2::clearUncertainties() {
  for (QLabel* label : uncertaintyLabels_) label->clear();
}

void Form2::showUncertainties(int column, int row) {
  if (!uncertainty_) return;
  const int kinds[] = {1, 2, 0};  // primary, scattered, total
  for (std::size_t n = 0; n < 3; ++n) {
    QLabel* label = uncertaintyLabels_[n];
    const QString text = QString::fromStdString(relativeUncertaintyText(
        cube_.at(kinds[n], column, selectedSlab_, row), uncertainty_->at(kinds[n], column, selectedSlab_, row)));
    QFont font = label->font();
    font.setPixelSize(12);
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > label->width())
      font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setText(text);
  }
}

void Form2::clearPictures(std::initializer_list<Picture*> pictures) {
  for (Picture* picture : pictures) picture->clear();
}

std::array<Picture*, 3> Form2::axialPicturesByKind() const {
  return {layout_.totalMap, layout_.primaryMap, layout_.scatteredMap};
}

void Form2::showDoses(int column, int row) {
  layout_.primaryDose->setText(percent(cube_.at(1, column, selectedSlab_, row)));
  layout_.scatteredDose->setText(percent(cube_.at(2, column, selectedSlab_, row)));
  layout_.totalDose->setText(percent(cube_.at(0, column, selectedSlab_, row)));
  showUncertainties(column, row);
}

void Form2::showAxialReadout(double x, double y) {
  if (!resultLoaded_) return;
  x = std::round(x);
  y = std::round(y);
  const auto cell = axialCell(x, y, outline_);
  if (!cell) {
    for (const char* name : crossHairLines) setLineVisible(name, false);
    for (QLineEdit* box :
         {layout_.pointerX, layout_.pointerZ, layout_.primaryDose, layout_.scatteredDose, layout_.totalDose})
      box->clear();
    clearUncertainties();
    return;
  }
  for (const char* name : {"Line27", "Line28", "Line29"}) moveHorizontal(name, y);
  for (const char* name : {"Line30", "Line31", "Line32", "Line33"}) moveVertical(name, x);
  for (const char* name : crossHairLines) setLineVisible(name, true);
  layout_.pointerX->setText(text(x));
  layout_.pointerZ->setText(text(-y));
  showDoses(cell->column, cell->row);
}

void Form2::showProfileReadout(double x) {
  if (!resultLoaded_) return;
  x = std::round(x);
  const auto column = profileColumn(x, halfWidth_);
  const char* const verticals[] = {"Line31", "Line32", "Line33", "Line30"};
  if (!column) {
    for (const char* name : verticals) setLineVisible(name, false);
    return;
  }
  for (const char* name : verticals) {
    moveVertical(name, x);
    setLineVisible(name, true);
  }
  layout_.pointerX->setText(text(std::fabs(x)));
  layout_.pointerZ->setText(QStringLiteral("0"));
  showDoses(*column, 1);
}

void Form2::selectAxialPlane(double x) {
  if (!resultLoaded_) return;
  x = std::round(x);
  const auto slab = slabForSagittalClick(x);
  if (!slab) return;
  clearPictures({layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.profilePlot});
  moveVertical(QStringLiteral("Line10"), planeMarkerPosition(x));
  selectedSlab_ = *slab;
  layout_.axialPlane->setText(QString::fromStdString(slabRangeText(selectedSlab_)));
  drawAxialMaps(cube_, selectedSlab_, axialPicturesByKind());
  drawPhantomOutline(outline_, shared_.Pi, axialPicturesByKind());
  halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *layout_.profilePlot);
  setLineVisible(QStringLiteral("Line10"), true);
}

void Form2::showSagittalPosition(double x) {
  if (!resultLoaded_) return;
  x = std::round(x);
  layout_.sagittalPosition->setText(x >= -200 && x <= 200 ? text(x) : text(selectedSlab_));
}
