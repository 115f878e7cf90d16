#include "form4.h"

#include <unistd.h>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QStringDecoder>

#include "artwork.h"
#include "conditions.h"
#include "controls.h"
#include "engine_launcher.h"
#include "fluence_graphs.h"
#include "form3.h"
#include "joken_file.h"
#include "questions.h"
#include "result_set.h"
#include "run_conditions.h"
#include "run_estimate.h"
#include "run_stop.h"
#include "run_watcher.h"
#include "ui_fonts.h"
#include "weight_range.h"

namespace veltaro {
namespace {

const QString kInputError = QStringLiteral("*** 入力に誤りがあります ***");
const QString kNoFileChosen = QStringLiteral("ファイルが選択されていません");
const QString kLongTime = QStringLiteral("*** シミュレーションには長時間を要します ***");
const QString kPleaseWait = QStringLiteral("*** 時間終了までお待ちください。***");

// Spectrum files may come from a Japanese Windows system (Shift_JIS) or be
// UTF-8; the comment is shown in whichever decodes cleanly.
QString decodeCommentLine(const std::string& bytes) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(data);
  if (!utf8.hasError()) return text;
  QStringDecoder shiftJis("Shift_JIS");
  if (shiftJis.isValid()) {
    text = shiftJis.decode(data);
    if (!shiftJis.hasError()) return text;
  }
  return QString::fromLatin1(data);
}

}  // namespace

QString conditionsWriteFailureText(const QString& folder, bool folderWritable, const QString& reason) {
  const QString heading = QStringLiteral("*** 条件ファイル %1 を保存できません ***\n\n").arg(QLatin1String(kJokenFileName));
  if (!folderWritable)
    return heading + QStringLiteral("作業フォルダ %1 は読み取り専用です。書き込めるフォルダで Veltaro を起動してください。")
                         .arg(QDir::toNativeSeparators(folder));
  return heading + QStringLiteral("%1 を書き込めません：%2").arg(QLatin1String(kJokenFileName), reason);
}

QString runCannotSaveText(const QString& folder, bool folderWritable, const QString& problem) {
  const QString heading = QStringLiteral("*** 計算を開始できません：結果を保存できません ***\n\n");
  if (!folderWritable)
    return heading + QStringLiteral(
                         "作業フォルダ %1 に書き込めません（読み取り専用）。書き込めるフォルダで Veltaro を"
                         "起動してください。")
                         .arg(QDir::toNativeSeparators(folder));
  return heading + problem;
}

Form4::Form4(SharedValues& shared, MessageSink& messages, Questions& questions, EngineLauncher& launcher,
             Form3& reference, const QString& workingDirectory, QWidget* parent)
    : QWidget(parent),
      shared_(shared),
      messages_(messages),
      questions_(questions),
      launcher_(launcher),
      reference_(reference),
      workingDirectory_(QDir(workingDirectory).absolutePath()) {
  setUpWindow(*this, QStringLiteral("Veltaro"), 15840, 10545);
  buildControls();
  buildRunModeControls();
  {
    auto settings = frontEndSettings();
    showRunChoice(loadRunChoice(*settings));
  }
  for (QRadioButton* button : {ModeExact, ModeFast, StopCount, StopTarget})
    connect(button, &QRadioButton::toggled, this, &Form4::runChoiceChanged);
  connect(TargetBox, &QLineEdit::textEdited, this, &Form4::runChoiceChanged);

  connect(Drive1, &DriveList::driveChanged, this, &Form4::driveChanged);
  connect(Dir1, &DirectoryList::pathChanged, File1, &FileList::setPath);
  connect(File1, &FileList::fileChosen, this, &Form4::fileChosen);
  connect(Command1, &QPushButton::clicked, this, &Form4::showGraphs);
  connect(Command2, &QPushButton::clicked, this, [this] {
    emit backToStart();
    hide();
  });
  connect(Command3, &QPushButton::clicked, this, &Form4::startEngine);
  connect(Command4, &QPushButton::clicked, this, &Form4::showReference);
  connect(StopRunButton, &QPushButton::clicked, this, &Form4::stopEngine);
  connect(Command5, &QPushButton::clicked, this, &Form4::confirmConditions);
  const std::pair<QRadioButton*, short> options[] = {{Option1, 1}, {Option2, 2}, {Option3, 3}, {Option4, 4}};
  for (auto [button, code] : options) {
    connect(button, &QRadioButton::clicked, this, [this, code = code] { shared_.PhantomCode = code; });
  }

  Drive1->selectVolumeOf(workingDirectory_);
  resetForNewCalculation();
}

void Form4::buildControls() {
  const QFont caption = uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 12);
  const QFont blueCaption = uiFont(QStringLiteral("メイリオ"), 12);
  const QFont graphTitle = uiFont(QStringLiteral("メイリオ"), 14.25);
  const QFont section = uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 15.75, true);
  const QFont number = uiFont(QStringLiteral("Times New Roman"), 15.75);
  const QFont buttons = uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 14.25);
  const QColor blue(0, 0, 255);
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;

  new Shape(this, QRect(120, 120, 15495, 6255), false);
  new Shape(this, QRect(120, 6480, 5655, 3015), false);
  new Shape(this, QRect(6000, 6480, 4455, 3015), false);
  new Shape(this, QRect(10680, 6480, 4935, 3015), false);
  addLabel(this, QStringLiteral("①"), QRect(240, 240, 375, 375), section);
  addLabel(this, QStringLiteral("②"), QRect(240, 6600, 375, 375), section);
  addLabel(this, QStringLiteral("③"), QRect(6120, 6600, 375, 375), section);
  addLabel(this, QStringLiteral("④"), QRect(10800, 6600, 375, 375), section);

  // Section 1: the spectrum file and its graphs.
  addLabel(this, QStringLiteral("Halvit で計算された"), QRect(720, 240, 2970, 240), blueCaption, blue, centred);
  addLabel(this, QStringLiteral("Ｘ線スペクトル分布データ"), QRect(720, 600, 2880, 240), blueCaption, blue, centred);
  addLabel(this, QStringLiteral("ファイルを選択して下さい"), QRect(720, 960, 2880, 240), blueCaption, blue, centred);
  Drive1 = new DriveList(this);
  Drive1->setGeometry(twipsRect(360, 1320, 3495, 345));
  Dir1 = new DirectoryList(this);
  Dir1->setGeometry(twipsRect(360, 1680, 3495, 1215));
  File1 = new FileList(this);
  File1->setGeometry(twipsRect(360, 3000, 3495, 1890));
  addLabel(this, QStringLiteral("このファイルのコメント"), QRect(840, 5040, 2640, 240), blueCaption, blue, centred);
  Text6 = addTextBox(this, QRect(360, 5280, 3495, 375), uiFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  Command1 = addButton(this, QStringLiteral("OK,  グラフ表示"), QRect(840, 5640, 2415, 495), buttons);
  auto* arrow = new QLabel(this);
  arrow->setGeometry(twipsRect(3360, 5640, 480, 480));
  arrow->setPixmap(arrowPicture());
  addLabel(this, QStringLiteral("Ｘ線スペクトル（方向別）"), QRect(5520, 360, 3420, 420), graphTitle, blue, centred);
  Picture3 = new Picture(this);
  Picture3->setGeometry(twipsRect(4080, 720, 6255, 5415));
  setUpSpectrumGraph(*Picture3);
  addLabel(this, QStringLiteral("総濾過 ＋ ボウタイフィルタ透過長"), QRect(10680, 360, 4470, 420), graphTitle, blue,
           centred);
  Picture4 = new Picture(this);
  Picture4->setGeometry(twipsRect(10440, 720, 4935, 5415));
  setUpDirectionGraph(*Picture4);

  // Section 2: geometry.
  addLabel(this, QStringLiteral("焦点 - 回転中心間距離 ＝"), QRect(720, 7080, 3270, 285), caption);
  Text2 = addTextBox(this, QRect(4080, 6960, 975, 495), number);
  addLabel(this, QStringLiteral("cm"), QRect(5160, 7080, 495, 285), caption);
  addLabel(this, QStringLiteral("回転中心における線束の大きさ"), QRect(600, 7680, 3990, 285), caption);
  addLabel(this, QStringLiteral("回転方向 (10cm以上)＝"), QRect(720, 8280, 3150, 285), caption);
  Text3 = addTextBox(this, QRect(4080, 8160, 975, 495), number);
  addLabel(this, QStringLiteral("cm"), QRect(5160, 8280, 495, 285), caption);
  addLabel(this, QStringLiteral("体軸方向 (1cm以上)＝"), QRect(960, 8880, 2940, 285), caption);
  Text4 = addTextBox(this, QRect(4080, 8760, 975, 495), number);
  addLabel(this, QStringLiteral("cm"), QRect(5160, 8880, 495, 285), caption);

  // Section 3: phantom and lung density.
  addLabel(this, QStringLiteral("被写体ファントム"), QRect(6600, 6720, 2280, 285), caption);
  Command4 = addButton(this, QStringLiteral("参 照"), QRect(9120, 6600, 1095, 615), buttons);
  Frame1 = new QGroupBox(QStringLiteral("モデル 選択"), this);
  Frame1->setFont(caption);
  Frame1->setGeometry(twipsRect(6240, 7200, 3975, 1575));
  Option1 = new QRadioButton(QStringLiteral(" 成 人"), Frame1);
  Option2 = new QRadioButton(QStringLiteral("10 歳児"), Frame1);
  Option3 = new QRadioButton(QStringLiteral(" 5 歳児"), Frame1);
  Option4 = new QRadioButton(QStringLiteral(" 1 歳児"), Frame1);
  Option1->setGeometry(twipsRect(360, 480, 1560, 375));
  Option2->setGeometry(twipsRect(2160, 480, 1560, 375));
  Option3->setGeometry(twipsRect(360, 960, 1560, 375));
  Option4->setGeometry(twipsRect(2160, 960, 1560, 375));
  addLabel(this, QStringLiteral("肺の密度 ＝"), QRect(6360, 9000, 1515, 285), caption);
  Text1 = addTextBox(this, QRect(8040, 8880, 1215, 495), number);
  addLabel(this, QStringLiteral("g/cm"), QRect(9360, 9000, 600, 285), caption);
  addLabel(this, QStringLiteral("3"), QRect(9960, 8950, 200, 200), uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 8));

  // Section 4: histories and result name.
  addLabel(this, QStringLiteral("モンテカルロシミュレーション"), QRect(11280, 6840, 3990, 285), caption);
  addLabel(this, QStringLiteral("ヒストリー"), QRect(10920, 7440, 1425, 285), caption);
  addLabel(this, QStringLiteral("照射光子数 ＝"), QRect(11040, 7800, 1800, 285), caption);
  Text5 = addTextBox(this, QRect(12960, 7680, 2415, 495), number);
  addLabel(this, QStringLiteral("結果保存ファイル名 (拡張子なし)"), QRect(10920, 8400, 4290, 285), caption);
  Text7 = addTextBox(this, QRect(10920, 8880, 4455, 345), uiFont(QStringLiteral("ＭＳ ゴシック"), 14.25));

  // The commands along the bottom.
  Command2 = addButton(this, QStringLiteral("前画面へ戻る"), QRect(360, 9720, 1845, 525), buttons);
  Command5 = addButton(this, QStringLiteral("OK"), QRect(8640, 9720, 1815, 615), buttons);
  Command3 = addButton(this, QStringLiteral("シミュレーション スタート"), QRect(10680, 9720, 4935, 615), buttons);
}

void Form4::buildRunModeControls() {
  // Small enough for the strip below the sections, which the designed
  // layout leaves empty; nothing designed moves.
  const QFont font = uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 10.5);
  const auto row = [this, &font](QRect twips, const QString& caption) {
    auto* widget = new QWidget(this);
    widget->setGeometry(twipsRect(twips.left(), twips.top(), twips.width(), twips.height()));
    widget->setFont(font);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(caption, widget);
    label->setFixedWidth(twipsRect(0, 0, 1110, 1).width());
    layout->addWidget(label);
    return std::pair{widget, layout};
  };
  auto [modeRow, modeLayout] = row(QRect(2400, 9630, 6120, 345), QStringLiteral("計算方式："));
  ModeRow = modeRow;
  ModeExact = new QRadioButton(QStringLiteral("従来（対話式）"), ModeRow);
  ModeExact->setToolTip(QStringLiteral("設計どおりの逐次計算。コンソールで Enter を押して開始します。"));
  ModeFast = new QRadioButton(QStringLiteral("高速（並列・全コア）"), ModeRow);
  ModeFast->setToolTip(
      QStringLiteral("全コアで並列計算し（トラック長推定）、不確かさ（σ）のファイルも保存します。"
                     "Enter 待ちなしで開始します。"));
  modeLayout->addWidget(ModeExact);
  modeLayout->addWidget(ModeFast);
  modeLayout->addStretch();

  auto [stopRow, stopLayout] = row(QRect(2400, 10035, 6120, 345), QStringLiteral("終了条件："));
  StopRow = stopRow;
  StopCount = new QRadioButton(QStringLiteral("照射光子数"), StopRow);
  StopCount->setToolTip(QStringLiteral("④の照射光子数を計算して終了します。"));
  StopTarget = new QRadioButton(QStringLiteral("目標不確かさ"), StopRow);
  StopTarget->setToolTip(
      QStringLiteral("中心領域のセルの相対 1σ（総線量）の平均がこの値に達したら終了します。"
                     "④の照射光子数が上限です。"));
  TargetBox = new QLineEdit(StopRow);
  TargetBox->setAlignment(Qt::AlignCenter);
  TargetBox->setFixedWidth(twipsRect(0, 0, 780, 1).width());
  stopLayout->addWidget(StopCount);
  stopLayout->addWidget(StopTarget);
  stopLayout->addWidget(TargetBox);
  stopLayout->addWidget(new QLabel(QStringLiteral("%"), StopRow));
  stopLayout->addStretch();

  // Only while a run started here is going, in the free space of ④ above
  // the history count (the strip's rows are full).
  StopRunButton = addButton(this, QStringLiteral("計算中止"), QRect(13800, 7170, 1575, 435), font);
  StopRunButton->setObjectName(QStringLiteral("stopRun"));
  StopRunButton->hide();
}

RunChoice Form4::runChoice() const {
  RunChoice choice;
  choice.mode = ModeFast->isChecked() ? RunMode::Fast : RunMode::Exact;
  choice.stop = StopTarget->isChecked() ? FastStop::TargetUncertainty : FastStop::HistoryCount;
  choice.targetText = TargetBox->text();
  return choice;
}

void Form4::showRunChoice(const RunChoice& choice) {
  (choice.mode == RunMode::Fast ? ModeFast : ModeExact)->setChecked(true);
  (choice.stop == FastStop::TargetUncertainty ? StopTarget : StopCount)->setChecked(true);
  TargetBox->setText(choice.targetText);
  StopRow->setEnabled(choice.mode == RunMode::Fast);
  TargetBox->setEnabled(choice.stop == FastStop::TargetUncertainty);
}

void Form4::runChoiceChanged() {
  const RunChoice choice = runChoice();
  StopRow->setEnabled(choice.mode == RunMode::Fast);
  TargetBox->setEnabled(choice.stop == FastStop::TargetUncertainty);
  auto settings = frontEndSettings();
  saveRunChoice(*settings, choice);
}

QString Form4::currentDirectoryOn(const QString& drive) const {
  // The lists never change the process's working directory, so on the
  // working directory's own volume that is where a drive change leads.
  return Drive1->volumeOf(workingDirectory_) == drive ? workingDirectory_ : drive;
}

void Form4::resetForNewCalculation() {
  Picture3->clear();
  Picture4->clear();
  Text2->setText(QStringLiteral("60"));
  Text3->setText(QStringLiteral("40"));
  Text4->setText(QStringLiteral("5"));
  Text5->setText(QStringLiteral("100000000"));
  Text6->clear();
  Text7->clear();
  Option1->setChecked(true);
  shared_.PhantomCode = 1;
  Text1->setText(QStringLiteral("0.25"));
  Command3->setEnabled(false);
  Command5->setEnabled(false);
  Command1->setEnabled(false);
  Dir1->setPath(currentDirectoryOn(Drive1->drive()));
  File1->setPath(Dir1->path());
}

void Form4::driveChanged(const QString& root) {
  QString target = currentDirectoryOn(root);
  if (!QDir(target).isReadable()) {
    messages_.show(QStringLiteral("ドライブ %1 を読めません").arg(root), MessageIcon::Exclamation);
    Drive1->selectVolumeOf(Dir1->path());
    return;
  }
  Dir1->setPath(target);
}

void Form4::fileChosen(const QString& name) {
  std::string line;
  if (!readFirstLine(toPath(QDir(File1->path()).filePath(name)), line)) {
    messages_.show(QStringLiteral("ファイル「%1」を開けません").arg(name), MessageIcon::Exclamation);
    return;
  }
  Text6->setText(decodeCommentLine(line));
  Text6->setCursorPosition(0);
  Command1->setEnabled(true);
}

void Form4::showGraphs() {
  const QString name = File1->fileName();
  if (name.isEmpty()) {
    messages_.show(kNoFileChosen, MessageIcon::Exclamation);
    return;
  }
  SpectrumProblem problem = readSpectrumFile(toPath(QDir(File1->path()).filePath(name)), spectrum_);
  if (!problem.ok()) {
    messages_.show(QStringLiteral("スペクトルファイル「%1」を読み込めません。\n%2")
                       .arg(name, QString::fromStdString(problem.text)),
                   MessageIcon::Exclamation);
    return;
  }
  spectrumFileName_ = name;
  drawSpectrumGraph(*Picture3, spectrum_);
  drawDirectionGraph(*Picture4, spectrum_);
  Text7->setText(QString::fromStdString(resultNameFor(name.toStdString())));
  Command5->setEnabled(true);
}

void Form4::confirmConditions() {
  ConditionsEntries entries;
  entries.focusDistance = Text2->text().toStdString();
  entries.beamWidthRotation = Text3->text().toStdString();
  entries.beamWidthAxial = Text4->text().toStdString();
  entries.lungDensity = Text1->text().toStdString();
  entries.historyCount = Text5->text().toStdString();
  entries.resultName = Text7->text().toLocal8Bit().toStdString();
  TakenConditions taken;
  switch (takeConditions(entries, taken)) {
    case EntriesProblem::None:
      break;
    case EntriesProblem::InputError:
      messages_.show(kInputError, MessageIcon::Exclamation);
      return;
    case EntriesProblem::ResultNameTooLong:
      messages_.show(
          QStringLiteral("結果保存ファイル名が長すぎます。\n計算プログラムが受け取れるのは拡張子を除いて %1 バイト"
                         "（半角 %1 文字、全角ならその約 3 分の 1）までです。")
              .arg(kNameFieldBytes - std::string(kResultExtension).size()),
          MessageIcon::Exclamation);
      return;
    case EntriesProblem::ResultNameHasFolder:
      messages_.show(QStringLiteral("結果保存ファイル名に / や \\ は使えません。\n結果は作業フォルダに保存されます。"),
                     MessageIcon::Exclamation);
      return;
    case EntriesProblem::ResultNameEmpty:
      messages_.show(kInputError + QStringLiteral("\n\n結果保存ファイル名が空です（the result file name is empty）。"),
                     MessageIcon::Exclamation);
      return;
  }
  const RunChoice choice = runChoice();
  const std::optional<double> target = targetPercent(choice.targetText);
  if (choice.mode == RunMode::Fast && choice.stop == FastStop::TargetUncertainty && !target) {
    messages_.show(kInputError + QStringLiteral("\n\n目標不確かさは 0 より大きい数（%）で入力してください。"),
                   MessageIcon::Exclamation);
    return;
  }
  const std::string bytes =
      formatJoken(shared_.PhantomCode, taken, spectrumFileName_.toLocal8Bit().toStdString(), spectrum_);
  // The engine's own rules, in its own words: what it would refuse or misread
  // is not written.
  std::string refusal = conditionsProblem(bytes, kJokenFileName);
  if (refusal.empty()) refusal = weightRangeProblemIn(bytes, QDir(workingDirectory_).absolutePath().toStdString());
  if (!refusal.empty()) {
    messages_.show(kInputError + QStringLiteral("\n\n計算プログラムはこの条件を受け付けません：\n") +
                       QString::fromLocal8Bit(refusal.c_str()),
                   MessageIcon::Exclamation);
    return;
  }
  shared_.LungDensity = taken.lungDensity;
  std::string reason;
  const QString path = QDir(workingDirectory_).filePath(QString::fromLatin1(kJokenFileName));
  if (!writeJokenFile(std::filesystem::path(path.toStdU16String()), bytes, &reason)) {
    const QFileInfo folder(workingDirectory_);
    messages_.show(conditionsWriteFailureText(folder.absoluteFilePath(), folder.isWritable(),
                                              QString::fromLocal8Bit(reason)),
                   MessageIcon::Exclamation);
    return;
  }
  confirmedResultFile_ = QString::fromLocal8Bit(taken.resultName);
  QCoreApplication::processEvents();
  if (choice.mode == RunMode::Exact) {
    messages_.show(kLongTime, MessageIcon::None);
  } else {
    messages_.show(fastRunNotice(choice, target.value_or(0), taken.historyCount,
                                 latestSpeed(workingDirectory_, fastRunKind(shared_.PhantomCode))),
                   MessageIcon::None);
  }
  Command3->setEnabled(true);
  Command3->setFocus();
}

void Form4::startEngine() {
  const RunChoice choice = runChoice();
  const std::optional<double> target = targetPercent(choice.targetText);
  if (choice.mode == RunMode::Fast && choice.stop == FastStop::TargetUncertainty && !target) {
    messages_.show(kInputError + QStringLiteral("\n\n目標不確かさは 0 より大きい数（%）で入力してください。"),
                   MessageIcon::Exclamation);
    return;
  }
  // A run of this name still running would refuse the new one, but only
  // after its console had emptied the running run's transcript.
  if (const std::optional<std::string> holder =
          resultNameHolder(QDir(workingDirectory_).absolutePath().toStdString(), confirmedResultFile_.toStdString())) {
    messages_.show(QStringLiteral("結果 %1 はまだ計算中です%2。終わるのを待つか、別の結果ファイル名にしてください。")
                       .arg(confirmedResultFile_,
                            holder->empty() ? QString() : QStringLiteral("（プロセス %1）").arg(QString::fromStdString(*holder))),
                   MessageIcon::Exclamation);
    return;
  }
  // A folder that takes no files, or a file of the set the engine would not
  // replace: said here in plain words, not left to the engine's refusal.
  const std::string folder = QDir(workingDirectory_).absolutePath().toStdString();
  if (const std::string problem = resultSetProblem(folder, confirmedResultFile_.toStdString()); !problem.empty()) {
    messages_.show(runCannotSaveText(QDir(workingDirectory_).absolutePath(), ::access(folder.c_str(), W_OK | X_OK) == 0,
                                     QString::fromLocal8Bit(problem)),
                   MessageIcon::Exclamation);
    return;
  }
  // A run replaces every file of its name's set; the operator says whether
  // an earlier result may go.
  QStringList present;
  for (const std::string& name : resultSetNames(confirmedResultFile_.toStdString()).all()) {
    const QString file = QString::fromStdString(name);
    if (QFileInfo::exists(QDir(workingDirectory_).filePath(file))) present << file;
  }
  if (!present.isEmpty() && !questions_.ask(QStringLiteral("作業フォルダに同じ名前の結果があります：\n%1\n\n"
                                                           "計算が終わるとこれらは置き換えられます。開始しますか？")
                                                .arg(present.join(QStringLiteral("、"))))) {
    return;
  }
  messages_.show(kPleaseWait, MessageIcon::None);
  QCoreApplication::processEvents();
  EngineRun run;
  run.arguments = engineArguments(choice, target.value_or(0));
  run.transcript = QString::fromStdString(besideResult(confirmedResultFile_.toStdString(), ".log"));
  run.holdOnFailure = choice.mode == RunMode::Fast;
  startedResultFiles_.removeAll(confirmedResultFile_);
  startedResultFiles_ << confirmedResultFile_;
  if (watcher_) watcher_->watch(workingDirectory_, confirmedResultFile_);
  LaunchResult result = launcher_.start(workingDirectory_, run);
  if (!result.started) {
    if (watcher_) watcher_->forget(workingDirectory_, confirmedResultFile_);
    messages_.show(result.problem, MessageIcon::Exclamation);
    return;
  }
  emit backToStart();
  hide();
}

void Form4::setRunWatcher(RunWatcher* watcher) {
  if (watcher_) disconnect(watcher_, nullptr, this, nullptr);
  watcher_ = watcher;
  if (watcher_) connect(watcher_, &RunWatcher::watchesChanged, this, &Form4::showStopButton);
  showStopButton();
}

QString Form4::runningResultFile() const {
  if (!watcher_) return QString();
  for (auto file = startedResultFiles_.crbegin(); file != startedResultFiles_.crend(); ++file)
    if (watcher_->isWatching(workingDirectory_, *file)) return *file;
  return QString();
}

void Form4::showStopButton() {
  const QString running = runningResultFile();
  StopRunButton->setVisible(!running.isEmpty());
  StopRunButton->setEnabled(true);
  StopRunButton->setToolTip(
      running.isEmpty() ? QString() : QStringLiteral("計算中の %1 を止めます。結果は書き込まれません。").arg(running));
}

void Form4::stopEngine() {
  const QString running = runningResultFile();
  if (running.isEmpty()) return;
  if (!questions_.ask(QStringLiteral("計算中の %1 を中止しますか？\n\n中止すると結果は書き込まれません"
                                     "（同じ名前の以前の結果はそのままです）。")
                          .arg(running)))
    return;
  switch (stopRun(workingDirectory_, running)) {
    case StopOutcome::Asked:
      // The watch says "中止" once the engine has let go of the name.
      watcher_->stopAsked(workingDirectory_, running);
      StopRunButton->setEnabled(false);
      return;
    case StopOutcome::NotRunning:
      messages_.show(QStringLiteral("%1 を計算中の計算プログラムが見つかりません"
                                    "（まだコンソールで始まっていないか、既に終了しています）。")
                         .arg(running),
                     MessageIcon::Exclamation);
      return;
    case StopOutcome::NotEngine:
      messages_.show(QStringLiteral("%1 の計算を止められません：名前を押さえているプロセスが計算プログラム %2 "
                                    "ではありません。")
                         .arg(running, QLatin1String(kEngineName)),
                     MessageIcon::Exclamation);
      return;
    case StopOutcome::Refused:
      messages_.show(
          QStringLiteral("%1 の計算を止められませんでした。計算プログラムのコンソールを閉じてください。").arg(running),
          MessageIcon::Exclamation);
      return;
  }
}

void Form4::showReference() {
  if (!referencePlaced_) {
    // Beside the conditions window, on the side where there is room.
    referencePlaced_ = true;
    QRect frame = frameGeometry();
    QSize size = reference_.frameGeometry().size();
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    QPoint place(frame.right() + 1, frame.top());
    if (!screen.isNull() && place.x() + size.width() > screen.right()) {
      place.setX(std::max(screen.left(), frame.left() - size.width()));
      if (place.x() + size.width() > frame.left()) place = QPoint(screen.right() - size.width(), frame.top());
    }
    reference_.move(place);
  }
  reference_.show();
  reference_.raise();
}

void Form4::closeEvent(QCloseEvent* event) {
  // Closing the window is taken as "前画面へ戻る", so the program is never left
  // without a window.
  event->ignore();
  emit backToStart();
  hide();
}

}  // namespace veltaro
