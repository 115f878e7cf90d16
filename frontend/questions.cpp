#include "questions.h"

#include <QMessageBox>
#include <QPushButton>

namespace veltaro {

bool QtQuestions::ask(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Veltaro"), text, QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace veltaro
