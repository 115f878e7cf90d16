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
#include "run_choice.h"
#include "shared_values.h"

namespace veltaro {

// The message when joken.dat cannot be written into `folder`: not an error
// in the input, and a folder that takes no files is named as read-only.
QString conditionsWriteFailureText(const QString& folder, bool folderWritable, const QString& reason);

// The message when a run cannot save its result in `folder`, said before the
// engine is started (which would refuse it as a fault in joken.dat): a
// folder that takes no files is named as read-only, otherwise `problem` (the
// engine's own words on the file of the set that cannot be replaced).
QString runCannotSaveText(const QString& folder, bool folderWritable, const QString& problem);

class EngineLauncher;
class Form3;
class Questions;
class RunWatcher;

class Form4 : public QWidget {
  Q_OBJECT

 public:
  Form4(SharedValues& shared, MessageSink& messages, Questions& questions, EngineLauncher& launcher, Form3& reference,
        const QString& workingDirectory, QWidget* parent = nullptr);

  // The reset of "新規計算": graphs cleared, default entries, adult phantom,
  // graph, OK and start buttons disabled, the lists at the working directory.
  // The run mode and its entries are the operator's standing choice and stay.
  void resetForNewCalculation();

  // The run mode as the controls show it.
  RunChoice runChoice() const;

  // Runs started from here are watched by `watcher` (from just before the
  // engine starts, so that the set lying there then counts as the old one);
  // while one is, "計算中止" offers to stop the latest.
  void setRunWatcher(RunWatcher* watcher);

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

  // The run mode, in the free strip between "前画面へ戻る" and "OK".
  QWidget* ModeRow;
  QRadioButton* ModeExact;   // the console dialogue (the default)
  QRadioButton* ModeFast;    // parallel, every core, no Enter waits
  QWidget* StopRow;          // enabled in the fast mode
  QRadioButton* StopCount;   // ends at the history count
  QRadioButton* StopTarget;  // ends at the target uncertainty, the history count its ceiling
  QLineEdit* TargetBox;      // per cent
  QPushButton* StopRunButton;  // "計算中止", shown while a run started from here is going (in ④)

 signals:
  // The start screen is to be shown: "前画面へ戻る", an engine start, or closing.
  void backToStart();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildRunModeControls();
  void showRunChoice(const RunChoice& choice);
  void runChoiceChanged();
  void driveChanged(const QString& root);
  void fileChosen(const QString& name);
  void showGraphs();
  void confirmConditions();
  void startEngine();
  void stopEngine();
  void showStopButton();
  // The latest run started from here that is still being watched; empty if none.
  QString runningResultFile() const;
  void showReference();
  QString currentDirectoryOn(const QString& drive) const;

  SharedValues& shared_;
  MessageSink& messages_;
  Questions& questions_;
  RunWatcher* watcher_ = nullptr;
  EngineLauncher& launcher_;
  Form3& reference_;
  QString workingDirectory_;
  SpectrumData spectrum_;
  QString spectrumFileName_;
  QString confirmedResultFile_;  // NAME.dos3 as the last "OK" wrote it
  QStringList startedResultFiles_;  // runs started from here, the latest last
  bool referencePlaced_ = false;
};

}  // namespace veltaro
