#include "form2.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <optional>

#include "compare_window.h"
#include "controls.h"
#include "described_phantom.h"
#include "dose_file_check.h"
#include "dose_maps.h"
#include "header_panel.h"
#include "map_pictures.h"
#include "message_sink.h"
#include "number_format.h"
#include "output_files.h"
#include "readout.h"
#include "report_preview.h"
#include "result_reader.h"
#include "run_data.h"
#include "shared_values.h"
#include "ui_fonts.h"
#include "uncertainty.h"
#include "uncertainty_maps.h"
#include "viewer_texts.h"
#include "voxel_set_check.h"
#include "voxel_view.h"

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
  designedSize_ = size();
  connectControls();
  buildRecordStrip();
  buildUncertaintyStrip();
  buildActionButtons();
  buildNoticeLine();
  openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  pickOther_ = [this] {
    return QFileDialog::getOpenFileName(this, viewer_texts::compareDialogTitle(), workingDirectory_,
                                        viewer_texts::resultFileFilter());
  };
  windowLoaded();
}

Form2::~Form2() = default;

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
  // Voxel worlds' results, after the result files: each opens its own window.
  for (const QString& nrrd :
       QDir(workingDirectory_).entryList({QStringLiteral("*.nrrd")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    const std::filesystem::path path = QDir(workingDirectory_).filePath(nrrd).toStdString();
    if (!isVoxelDoseName(nrrd.toStdString()) || !hasVoxelRecord(path)) continue;
    // Two lines, so that the label fits the list's width beside the name.
    auto* item = new QListWidgetItem(QStringLiteral("%1\n（ボクセル世界の結果）").arg(nrrd), layout_.fileList);
    item->setData(Qt::UserRole, nrrd);
    item->setToolTip(QStringLiteral("ボクセル世界の計算結果：選ぶと別のウィンドウに表示します"));
  }
  clearPictures({layout_.headerPanel, layout_.primaryMap, layout_.scatteredMap, layout_.totalMap, layout_.profilePlot,
                 layout_.sagittalMap});
  clearTexts();
  forgetCompanions();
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
  if (const QString voxel = item->data(Qt::UserRole).toString(); !voxel.isEmpty()) {
    // "OK" loads result files only; the voxel result has its own window.
    layout_.okButton->setEnabled(false);
    openVoxelResult(voxel);
    return;
  }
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
  takeDescribedPhantomBeside(path, *header);

  loadedHeader_ = header;
  record_.reset();
  printHeaderPanel(*header);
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
  selectedSlab_ = 1;
  loadedName_ = name;
  loadUncertaintyBeside(name, bytes);
  drawAxialPictures();
  layout_.axialPlane->setText(QString::fromStdString(slabRangeText(1)));
  drawSagittalMap(cube_, outline_, *layout_.sagittalMap);
  selectedSlab_ = 1;
  halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *layout_.profilePlot);
  moveVertical(QStringLiteral("Line10"), 0);
  setLineVisible(QStringLiteral("Line10"), true);
  for (QLabel* hint : layout_.hints) hint->show();
  reportButton_->show();
  compareButton_->show();
  resultLoaded_ = true;
  if (loadedHeader_) printHeaderPanel(*loadedHeader_);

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

bool Form2::openVoxelResult(const QString& fileName) {
  if (!voxelView_) voxelView_ = new VoxelView(messages_, this);
  if (!voxelView_->open(QDir(workingDirectory_).filePath(fileName), QCoreApplication::applicationDirPath()))
    return false;
  voxelView_->show();
  voxelView_->raise();
  voxelView_->activateWindow();
  return true;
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
  forgetCompanions();
  setNotice({});
}

// What was read beside the loaded result goes with it: the switch, the
// uncertainty strip, the record's lines and the actions.
void Form2::forgetCompanions() {
  uncertainty_.reset();
  primaryBound_.reset();
  record_.reset();
  mapKind_ = MapKind::Dose;
  doseMapsButton_->setChecked(true);
  for (int kind = 0; kind < 3; ++kind) {
    QLabel* caption = maps::axialCaption(*axialPicturesByKind()[std::size_t(kind)]);
    caption->setText(maps::doseMapCaption(kind));
    caption->adjustSize();
  }
  uncertaintyStrip_->hide();
  recordStrip_->hide();
  reportButton_->hide();
  compareButton_->hide();
  layOutStrips();
}

// Leaving by the exit sign ends the read-outs: coming back, the mouse shows
// nothing until a result is loaded again.
void Form2::leaveToStart() {
  emit backToStart();
  clearTexts();
  for (const char* name : crossHairLines) setLineVisible(name, false);
  resultLoaded_ = false;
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
  forgetCompanions();
  setNotice({});
  windowLoaded();
}

void Form2::clearTexts() {
  for (QLineEdit* box : {layout_.primaryDose, layout_.scatteredDose, layout_.totalDose, layout_.axialPlane,
                         layout_.pointerX, layout_.sagittalPosition, layout_.pointerZ})
    box->clear();
  clearUncertainties();
}

// Below the designed window, only while the loaded result has its
// uncertainty: the switch between dose and uncertainty maps, then the
// relative uncertainty of the three doses at the pointer, at the size of the
// read-outs and marked as relative.
void Form2::buildUncertaintyStrip() {
  uncertaintyStrip_ = new QWidget(this);
  uncertaintyStrip_->setObjectName(QStringLiteral("UncertaintyStrip"));
  const QFont font = veltaro::uiFont(QStringLiteral("Times New Roman"), 14.25);
  auto* row = new QHBoxLayout(uncertaintyStrip_);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(10);
  const auto caption = [&](const QString& text, const QColor& colour = Qt::black) {
    auto* label = new QLabel(text, uncertaintyStrip_);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colour.name()));
    row->addWidget(label);
    return label;
  };
  caption(viewer_texts::mapsCaption());
  doseMapsButton_ = new QRadioButton(viewer_texts::doseMaps(), uncertaintyStrip_);
  doseMapsButton_->setObjectName(QStringLiteral("DoseMaps"));
  uncertaintyMapsButton_ = new QRadioButton(viewer_texts::uncertaintyMaps(), uncertaintyStrip_);
  uncertaintyMapsButton_->setObjectName(QStringLiteral("UncertaintyMaps"));
  auto* group = new QButtonGroup(uncertaintyStrip_);
  for (QRadioButton* button : {doseMapsButton_, uncertaintyMapsButton_}) {
    button->setFont(font);
    group->addButton(button);
    row->addWidget(button);
  }
  doseMapsButton_->setChecked(true);
  connect(doseMapsButton_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) showMaps(MapKind::Dose);
  });
  connect(uncertaintyMapsButton_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) showMaps(MapKind::RelativeUncertainty);
  });
  row->addSpacing(40);
  caption(viewer_texts::pointerUncertaintyCaption());
  const struct {
    int kind;
    QColor colour;
  } rows[] = {{1, QColor(255, 0, 0)}, {2, QColor(0, 0, 255)}, {0, Qt::black}};
  for (std::size_t n = 0; n < 3; ++n) {
    caption(viewer_texts::doseKindName(rows[n].kind), rows[n].colour);
    QLabel* label = caption(QString(), rows[n].colour);
    label->setObjectName(QStringLiteral("Uncertainty%1").arg(n + 1));
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(viewer_texts::widestRelativeUncertainty()) + 4);
    uncertaintyLabels_[n] = label;
  }
  row->addStretch(1);
  uncertaintyStrip_->setStyleSheet(QStringLiteral("#UncertaintyStrip { background: rgb(235, 240, 250); }"));
  uncertaintyStrip_->setAttribute(Qt::WA_StyledBackground);
  uncertaintyStrip_->hide();
}

// In the free corner right of the definition's frame, above the puppy.
void Form2::buildActionButtons() {
  const QFont font = veltaro::uiFont(QStringLiteral("Times New Roman"), 12);
  const struct {
    QPushButton** slot;
    const char* name;
    QString caption;
    int top;
  } buttons[] = {{&reportButton_, "ReportButton", viewer_texts::reportButton(), 9570},
                 {&compareButton_, "CompareButton", viewer_texts::compareButton(), 9990}};
  for (const auto& b : buttons) {
    QPushButton* button = veltaro::addButton(this, b.caption, QRect(20160, b.top, 1680, 375), font);
    button->setObjectName(QString::fromLatin1(b.name));
    button->hide();
    *b.slot = button;
  }
  connect(reportButton_, &QPushButton::clicked, this, [this] { makeReport(); });
  connect(compareButton_, &QPushButton::clicked, this, [this] {
    const QString other = pickOther_ ? pickOther_() : QString();
    if (!other.isEmpty()) compareWith(other);
  });
}

void Form2::showMaps(MapKind kind) {
  if (kind == MapKind::RelativeUncertainty && !uncertainty_) kind = MapKind::Dose;
  mapKind_ = kind;
  {
    const QSignalBlocker a(doseMapsButton_), b(uncertaintyMapsButton_);
    (kind == MapKind::Dose ? doseMapsButton_ : uncertaintyMapsButton_)->setChecked(true);
  }
  if (resultLoaded_) {
    clearPictures({layout_.primaryMap, layout_.scatteredMap, layout_.totalMap});
    drawAxialPictures();
  }
}

void Form2::drawAxialPictures() {
  const auto pictures = axialPicturesByKind();
  for (int kind = 0; kind < 3; ++kind) {
    QLabel* caption = maps::axialCaption(*pictures[std::size_t(kind)]);
    caption->setText(mapKind_ == MapKind::Dose    ? maps::doseMapCaption(kind)
                     : kind == 1 && primaryBound_ ? viewer_texts::boundMapCaption(100.0 * *primaryBound_)
                                                  : viewer_texts::uncertaintyMapCaption(kind));
    caption->adjustSize();
  }
  if (mapKind_ == MapKind::RelativeUncertainty && uncertainty_)
    drawUncertaintyAxialMaps(cube_, *uncertainty_, selectedSlab_, uncertaintyScales_, pictures);
  else
    drawAxialMaps(cube_, selectedSlab_, pictures);
  drawPhantomOutline(outline_, shared_.Pi, pictures);
}

void Form2::printHeaderPanel(const ResultHeader& header) {
  Picture& panel = *layout_.headerPanel;
  QStringList lines;
  for (const QString& line : headerPanelLines(header, outline_)) lines << line;
  // The designed nine lines at the designed face, or a smaller one no
  // smaller than legible, long names wrapped within the panel.
  const HeaderPanelText fit = fitHeaderPanel(lines, panel.textFont(), panel.clientSize());
  const QFont designed = panel.textFont();
  panel.setTextFont(fit.font);
  panel.clear();
  const int ascent = QFontMetrics(fit.font).ascent();
  for (int row = 0; row < fit.lines.size(); ++row) {
    // The pen is the text's top-left corner, an ascent above its baseline.
    panel.moveTo(0, double(fit.firstBaseline + row * fit.rowStep - ascent) * veltaro::kTwipsPerPixel);
    panel.print(fit.lines[row]);
  }
  panel.setTextFont(designed);
  panel.setToolTip(fit.shortened ? lines.join(QLatin1Char('\n')) : QString());
  headerLines_ = lines;
  headerRows_ = fit;
  showRecordStrip();
}

// The run record's lines, below the designed window while the loaded result
// has a record that belongs to it: the panel has no room for them at a
// legible size.
void Form2::showRecordStrip() {
  const QString separator = QStringLiteral("　／　");
  QStringList paragraphs;
  // What the panel had to cut short is said here whole.
  if (headerRows_.shortened) {
    QStringList header;
    for (const QString& line : headerLines_) header << line.trimmed();
    paragraphs << QStringLiteral("条件：") + header.join(separator);
  }
  if (record_) {
    QStringList record;
    for (const QString& line : headerPanelRecordLines(*record_)) record << line.trimmed();
    record << headerPanelProvenanceLine(*record_).trimmed();
    paragraphs << QStringLiteral("計算の記録：") + record.join(separator);
  }
  recordStrip_->setText(paragraphs.join(QLatin1Char('\n')));
  recordStrip_->setVisible(!paragraphs.isEmpty());
  layOutStrips();
}

void Form2::makeReport() {
  if (!resultLoaded_ || loadedName_.isEmpty()) return;
  runReportTool({}, reportButton_);
}

void Form2::makeComparisonReport() {
  if (!resultLoaded_ || loadedName_.isEmpty() || comparedWith_.isEmpty()) return;
  runReportTool(comparedWith_, compareWindow_ ? compareWindow_->reportButton() : nullptr);
}

// The report tool on the loaded result (compared with `other`, a path, when
// given), in the background; its PDF opened when it has finished, or, with
// no program for PDF files, the operator told where its files are and shown
// its first page.
void Form2::runReportTool(const QString& other, QPushButton* button) {
  const QString program =
      reportProgram_.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/veltaro-report")
                               : reportProgram_;
  const QString result = QDir(workingDirectory_).absoluteFilePath(loadedName_);
  const std::filesystem::path stem = reportStem(result.toStdString(), std::filesystem::path(other.toStdString()), {});
  const auto file = [&stem](const char* suffix) { return QString::fromStdString(withSuffix(stem, suffix).string()); };
  const QString pdf = file(".pdf"), png = file(".png");
  const QString table = file(other.isEmpty() ? "-regions.csv" : "-compare.csv");
  auto* process = new QProcess(this);
  process->setObjectName(QStringLiteral("ReportProcess"));
  process->setWorkingDirectory(workingDirectory_);
  process->setProcessChannelMode(QProcess::MergedChannels);
  const QPointer<QPushButton> pressed(button);
  if (pressed) pressed->setEnabled(false);
  connect(process, &QProcess::finished, this,
          [this, process, pdf, png, table, other, pressed](int status, QProcess::ExitStatus exit) {
            if (pressed) pressed->setEnabled(true);
            const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
            process->deleteLater();
            if (exit == QProcess::NormalExit && status == 0 && QFileInfo::exists(pdf)) {
              // Without a program for PDF files the operator still learns
              // where the report is, and sees its first page.
              if (!openUrl_(QUrl::fromLocalFile(pdf))) {
                if (!reportPreview_) reportPreview_ = std::make_unique<ReportPreview>();
                reportPreview_->showFirstPageOf(png);
                messages_.show(QStringLiteral("レポートを作成しましたが、PDF を開くプログラムが見つかりません。\n\n"
                                              "レポート：%1\n%2：%3\n1 ページ目の画像：%4")
                                   .arg(QDir::toNativeSeparators(pdf),
                                        other.isEmpty() ? QStringLiteral("領域表") : QStringLiteral("比較表"),
                                        QDir::toNativeSeparators(table), QDir::toNativeSeparators(png)),
                               veltaro::MessageIcon::None);
              }
              emit reportFinished(pdf);
              return;
            }
            messages_.show(QStringLiteral("レポートを作成できませんでした：%1").arg(output),
                           veltaro::MessageIcon::Exclamation);
            emit reportFinished(QString());
          });
  connect(process, &QProcess::errorOccurred, this, [this, process, program, pressed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    if (pressed) pressed->setEnabled(true);
    process->deleteLater();
    messages_.show(QStringLiteral("レポート作成プログラム %1 を起動できません。").arg(program),
                   veltaro::MessageIcon::Exclamation);
    emit reportFinished(QString());
  });
  QStringList arguments{result};
  if (!other.isEmpty()) arguments << QStringLiteral("--compare") << QFileInfo(other).absoluteFilePath();
  process->start(program, arguments);
}

bool Form2::compareWith(const QString& otherPath) {
  if (!resultLoaded_ || loadedName_.isEmpty()) return false;
  const std::filesystem::path data = QCoreApplication::applicationDirPath().toStdString();
  auto run = std::make_unique<RunData>();
  auto other = std::make_unique<RunData>();
  const std::filesystem::path result = QDir(workingDirectory_).absoluteFilePath(loadedName_).toStdString();
  for (const auto& [path, into] : {std::pair{result, run.get()}, {std::filesystem::path(otherPath.toStdString()),
                                                                   other.get()}}) {
    // Phantom maps beside the result, else beside this program (as the engine's data).
    if (const std::string problem = loadRun(path, data, *into); !problem.empty()) {
      messages_.show(viewer_texts::cannotCompare(QString::fromStdString(problem)), veltaro::MessageIcon::Exclamation);
      return false;
    }
  }
  compareWindow_ = std::make_unique<CompareWindow>(std::move(run), std::move(other));
  comparedWith_ = QFileInfo(otherPath).absoluteFilePath();
  connect(compareWindow_.get(), &CompareWindow::reportRequested, this, [this] { makeComparisonReport(); });
  compareWindow_->show();
  return true;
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
  record_ = set.verdict.record;
  // The phantom as the record that belongs to the result, read now, names it.
  if (loadedHeader_) outline_ = phantomOutline(loadedHeader_->phantomCode);
  if (record_ && loadedHeader_) takeDescribedPhantom(path, *record_, *loadedHeader_, &notice);
  // A computed primary is shown at its stated bound, not at its cells' own
  // stated errors (which vary with the quadrature's node changes).
  primaryBound_.reset();
  if (uncertainty_ && record_ && primaryBoundStated(*record_)) {
    primaryBound_ = *record_->primaryErrorBound;
    applyPrimaryBound(cube_, *primaryBound_, *uncertainty_);
  }
  if (uncertainty_) uncertaintyScales_ = uncertaintyFullScales(cube_, *uncertainty_);
  if (!uncertainty_) mapKind_ = MapKind::Dose;
  {
    const QSignalBlocker a(doseMapsButton_), b(uncertaintyMapsButton_);
    (mapKind_ == MapKind::Dose ? doseMapsButton_ : uncertaintyMapsButton_)->setChecked(true);
  }
  clearUncertainties();
  uncertaintyStrip_->setVisible(bool(uncertainty_));
  setNotice(QString::fromStdString(notice));
}

// A described run's header names a chest phantom that did not run: its
// record, once it belongs to the result, names the phantom that did.
void Form2::takeDescribedPhantom(const std::filesystem::path& result, const RecordContent& record,
                                 const ResultHeader& header, std::string* notice) {
  const std::filesystem::path data = QCoreApplication::applicationDirPath().toStdString();
  const auto described = describedPhantomOf(result, record, data, float(header.lungDensity));
  if (!described) return;
  if (described->usable()) {
    outline_ = describedOutline(*described->description, *described->phantom);
    return;
  }
  outline_ = unreadDescribedOutline(std::filesystem::path(described->recorded).filename().string());
  if (notice)
    appendNotice(*notice, viewer_texts::phantomNotShown(QString::fromStdString(described->problem)).toStdString());
}

// At a click on a file's name: only a record that names a described
// phantom costs reading the whole result, to prove that it belongs to it.
void Form2::takeDescribedPhantomBeside(const std::filesystem::path& result, const ResultHeader& header) {
  std::string text;
  if (!readWholeFile(runRecordPath(result), 16u << 20, "a run record", text).empty()) return;
  const RecordParse parse = parseRecordText(text);
  if (!parse.record || parse.record->phantom.empty()) return;
  std::string bytes;
  if (!readWholeFile(result, largestResultFileBytes, "a result file", bytes).empty()) return;
  const ResultSetCheck set = checkResultSet(result, bytes);
  if (set.verdict.record) takeDescribedPhantom(result, *set.verdict.record, header, nullptr);
}

void Form2::buildRecordStrip() {
  recordStrip_ = new QLabel(this);
  recordStrip_->setObjectName(QStringLiteral("RecordStrip"));
  recordStrip_->setFont(veltaro::uiFont(QStringLiteral("ＭＳ Ｐゴシック"), 10.5));
  recordStrip_->setWordWrap(true);
  recordStrip_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  recordStrip_->setContentsMargins(12, 3, 12, 3);
  recordStrip_->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(255, 255, 225); }"));
  recordStrip_->hide();
}

void Form2::buildNoticeLine() {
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

QString Form2::recordStripText() const { return recordStrip_->isHidden() ? QString() : recordStrip_->text(); }

QString Form2::notice() const { return noticeLine_->isHidden() ? QString() : noticeLine_->text(); }

void Form2::setNotice(const QString& text) {
  noticeLine_->setText(text);
  noticeLine_->setVisible(!text.isEmpty());
  layOutStrips();
}

// The strips stand below the designed window, the uncertainty's first; the
// window grows by what is shown and is exactly as designed without them.
void Form2::layOutStrips() {
  const int width = designedSize_.width();
  int bottom = designedSize_.height();
  if (!recordStrip_->isHidden()) {
    const int height = recordStrip_->heightForWidth(width);
    recordStrip_->setGeometry(0, bottom, width, height);
    bottom += height;
  }
  if (!uncertaintyStrip_->isHidden()) {
    const int height = uncertaintyStrip_->sizeHint().height();
    uncertaintyStrip_->setGeometry(0, bottom, width, height);
    bottom += height;
  }
  if (!noticeLine_->isHidden()) {
    const int height = noticeLine_->heightForWidth(width);
    noticeLine_->setGeometry(0, bottom, width, height);
    bottom += height;
  }
  setFixedSize(width, bottom);
}

void Form2::clearUncertainties() {
  for (QLabel* label : uncertaintyLabels_) label->clear();
}

void Form2::showUncertainties(int column, int row) {
  if (!uncertainty_) return;
  const int kinds[] = {1, 2, 0};  // primary, scattered, total
  for (std::size_t n = 0; n < 3; ++n) {
    QLabel* label = uncertaintyLabels_[n];
    const double dose = cube_.at(kinds[n], column, selectedSlab_, row);
    const double sd = uncertainty_->at(kinds[n], column, selectedSlab_, row);
    if (kinds[n] == 1 && primaryBound_)
      label->setText(std::isfinite(sd) && dose > 0 ? viewer_texts::statedBound(100.0 * *primaryBound_) : QString());
    else
      label->setText(viewer_texts::relativeUncertainty(dose, sd));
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
  drawAxialPictures();
  halfWidth_ = drawProfilePlot(cube_, selectedSlab_, outline_, *layout_.profilePlot);
  setLineVisible(QStringLiteral("Line10"), true);
}

void Form2::showSagittalPosition(double x) {
  if (!resultLoaded_) return;
  x = std::round(x);
  layout_.sagittalPosition->setText(x >= -200 && x <= 200 ? text(x) : text(selectedSlab_));
}
