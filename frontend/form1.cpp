#include "form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "artwork.h"
#include "controls.h"
#include "form4.h"
#include "joken_file.h"
#include "ui_fonts.h"

namespace veltaro {

Form1::Form1(SharedValues& shared, Form4& conditions, const QString& workingDirectory, QWidget* parent)
    : QWidget(parent), shared_(shared), conditions_(conditions), workingDirectory_(workingDirectory) {
  setUpWindow(*this, QStringLiteral("Veltaro"), 12525, 7095);
  shared_.Pi = 3.14159;

  const QFont title = uiFont(QStringLiteral("Times New Roman"), 27.75, false, true);
  const QFont large = uiFont(QStringLiteral("メイリオ"), 18);
  const QFont medium = uiFont(QStringLiteral("メイリオ"), 15.75);
  const QColor blue(0, 0, 255);

  new Shape(this, QRect(720, 1080, 4215, 1215), true);
  // The red title behind the yellow one, offset: a shadowed title.
  Label13 = addLabel(this, QStringLiteral("Veltaro"), QRect(930, 220, 3450, 645), title, QColor(255, 0, 0));
  Label2 = addLabel(this, QStringLiteral("Veltaro"), QRect(960, 240, 3450, 645), title, QColor(255, 255, 0));
  Label1 =
      addLabel(this, QStringLiteral("Ｘ線CT撮影時の被写体内線量分布計算"), QRect(5280, 720, 6225, 540), large, blue);
  Label8 =
      addLabel(this, QStringLiteral("（モンテカルロシミュレーション）"), QRect(5520, 1320, 5760, 540), large, blue);
  Label11 = addLabel(this, QStringLiteral("レーストラック形断面の"), QRect(840, 1200, 3960, 540), large, blue);
  Label12 = addLabel(this, QStringLiteral("胸部ファントム"), QRect(1560, 1680, 2520, 540), large, blue);
  Picture1 = new QLabel(this);
  Picture1->setGeometry(twipsRect(840, 2640, 3975, 3135));
  Picture1->setPixmap(scannerPicture(Picture1->size()));
  Label3 =
      addLabel(this, QStringLiteral("以下のデータファイル，データが必要です"), QRect(5520, 2160, 5985, 465), medium);
  Label4 = addLabel(this, QStringLiteral("１．別ソフト Halvit で作成された"), QRect(5040, 2880, 5670, 465), medium);
  Label6 =
      addLabel(this, QStringLiteral("線束内のＸ線スペクトル分布データファイル"), QRect(5640, 3360, 6300, 465), medium);
  Label9 = addLabel(this, QStringLiteral("２．焦点 - 回転中心間距離"), QRect(5040, 3960, 3810, 465), medium);
  Label5 =
      addLabel(this, QStringLiteral("３．線束の大きさ（回転方向、体軸方向）"), QRect(5040, 4680, 5985, 465), medium);
  Label10 =
      addLabel(this, QStringLiteral("（ノンヘリカル・コーンビーム CT を想定）"), QRect(5400, 5160, 6285, 465), medium);

  const QFont buttons = uiFont(QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 15.75);
  Command1 = addButton(this, QStringLiteral("新規計算"), QRect(6600, 6000, 1815, 615), buttons);
  Command3 = addButton(this, QStringLiteral("結果表示"), QRect(8760, 6000, 1815, 615), buttons);
  Command2 = addButton(this, QStringLiteral("終了"), QRect(10920, 6000, 1005, 615), buttons);
  Command2->setToolTip(QStringLiteral(" bye bye "));
  Command3->setEnabled(false);

  Label7 = addLabel(this, QStringLiteral("Chest-phantom dose by Monte Carlo simulation"), QRect(600, 6360, 4500, 285),
                    uiFont(QStringLiteral("Times New Roman"), 12), QColor(64, 64, 64));
  Picture8 = new QLabel(this);
  Picture8->setGeometry(twipsRect(5400, 6240, 480, 480));
  Picture8->setPixmap(puppyPicture());
  Picture8->setToolTip(QStringLiteral("    woo  "));

  // "新規計算" comes first in the tab order and has the focus on opening.
  setTabOrder(Command1, Command3);
  setTabOrder(Command3, Command2);
  Command1->setFocus();

  connect(Command1, &QPushButton::clicked, this, &Form1::newCalculation);
  connect(Command3, &QPushButton::clicked, this, &Form1::showResults);
  connect(Command2, &QPushButton::clicked, this, &Form1::exitProgram);
  connect(&conditions_, &Form4::backToStart, this, &QWidget::show);
}

void Form1::setViewer(QWidget* viewer, std::function<void()> resetForShow) {
  viewer_ = viewer;
  resetViewer_ = std::move(resetForShow);
  Command3->setEnabled(viewer_ != nullptr);
}

void Form1::newCalculation() {
  conditions_.resetForNewCalculation();
  conditions_.show();
  hide();
}

void Form1::showResults() {
  if (!viewer_) return;
  if (resetViewer_) resetViewer_();
  viewer_->show();
  hide();
}

void Form1::exitProgram() {
  // The conditions of the last run are of no use once the program is left; a
  // missing or locked file is no reason to stay.
  QFile::remove(QDir(workingDirectory_).filePath(QString::fromLatin1(kJokenFileName)));
  emit exiting();
  // Leaves the event loop without closing the windows one by one: no window's
  // own closing handling runs.
  QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  exitProgram();
}

}  // namespace veltaro
