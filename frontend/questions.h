#pragma once
// Yes/no questions to the operator, behind one small interface so that tests
// answer them without a modal dialog.
#include <QString>
#include <vector>

class QWidget;

namespace veltaro {

class Questions {
 public:
  virtual ~Questions() = default;
  // True for "はい" (yes); the safe answer "いいえ" (no) is the default button
  // and the one Escape gives.
  virtual bool ask(const QString& text) = 0;
};

// A modal QMessageBox with the question icon, captioned with the program name.
class QtQuestions : public Questions {
 public:
  explicit QtQuestions(QWidget* parent = nullptr) : parent_(parent) {}
  bool ask(const QString& text) override;

 private:
  QWidget* parent_;
};

// Keeps every question and gives the set answer; for tests.
class RecordingQuestions : public Questions {
 public:
  bool ask(const QString& text) override {
    asked.push_back(text);
    return answer;
  }
  std::vector<QString> asked;
  bool answer = true;
};

}  // namespace veltaro
