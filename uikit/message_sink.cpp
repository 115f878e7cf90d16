#include "message_sink.h"

#include <QMessageBox>

namespace veltaro {

void QtMessageSink::show(const QString& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QStringLiteral("Veltaro"), text, QMessageBox::Ok, parent_);
  box.exec();
}

}  // namespace veltaro
