#pragma once
// The conditions window: the operator picks a spectrum file, looks at its
// graphs, enters geometry, phantom, lung density, history count and result
// name, confirms them (which writes joken.dat) and starts the engine.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "file_selectors.h"
#include "halvit_file.h"
#include "message_sink.h"
#include "picture.h"
#include "shared_values.h"

namespace veltaro {

class EngineLauncher;
class Form3;

class Form4 : public QWidget {
  Q_OBJECT

 public:
  Form4(SharedValues& shared, MessageSink& messages, EngineLauncher& launcher, Form3& reference,
        const QString& workingDirectory, QWidget* parent = nullptr);

  // The reset of "新規計算": graphs cleared, default entries, adult phantom,
  // graph, OK and start buttons disabled, the lists at the working directory.
  void resetForNewCalculation();

  const SpectrumData& spectrumData() const { return spectrum_; }
  // The name of the file whose spectrum was read last (what joken.dat names).
  const QString& spectrumFileName() const { return spectrumFileName_; }
  QString workingDirectory() const { return workingDirectory_; }

  DriveList* Drive1;
  DirectoryList* Dir1;
  FileList* File1;
  QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6, *Text7;
  QGroupBox* Frame1;
  QRadioButton *Option1, *Option2, *Option3, *Option4;
  QPushButton* Command1;  // "OK,  グラフ表示"
  QPushButton* Command2;  // "前画面へ戻る"
  QPushButton* Command3;  // "シミュレーション スタート"
  QPushButton* Command4;  // "参 照"
  QPushButton* Command5;  // "OK"
  Picture* Picture3;      // spectrum graph
  Picture* Picture4;      // direction graph

 signals:
  // The start screen is to be shown: "前画面へ戻る", an engine start, or closing.
  void backToStart();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void driveChanged(const QString& root);
  void fileChosen(const QString& name);
  void showGraphs();
  void confirmConditions();
  void startEngine();
  void showReference();
  QString currentDirectoryOn(const QString& drive) const;

  SharedValues& shared_;
  MessageSink& messages_;
  EngineLauncher& launcher_;
  Form3& reference_;
  QString workingDirectory_;
  SpectrumData spectrum_;
  QString spectrumFileName_;
  bool referencePlaced_ = false;
};

}  // namespace veltaro
