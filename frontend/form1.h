#pragma once
// The start screen: presents the program and leads to a new calculation, to
// the results viewer, or out of the program.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "shared_values.h"

namespace veltaro {

class Form4;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  Form1(SharedValues& shared, Form4& conditions, const QString& workingDirectory, QWidget* parent = nullptr);

  // The results viewer and its reset for showing; without one, "結果表示"
  // stays disabled.
  void setViewer(QWidget* viewer, std::function<void()> resetForShow);

  QLabel *Label13, *Label2, *Label1, *Label8, *Label11, *Label12, *Label3, *Label4, *Label6, *Label9, *Label5, *Label10,
      *Label7;
  QLabel *Picture1, *Picture8;
  QPushButton* Command1;  // "新規計算"
  QPushButton* Command3;  // "結果表示"
  QPushButton* Command2;  // "終了"

 signals:
  // Emitted by "終了" (and by closing this window) just before the program ends.
  void exiting();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void newCalculation();
  void showResults();
  void exitProgram();

  SharedValues& shared_;
  Form4& conditions_;
  QString workingDirectory_;
  QWidget* viewer_ = nullptr;
  std::function<void()> resetViewer_;
};

}  // namespace veltaro
