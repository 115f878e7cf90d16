#pragma once
// Message boxes of the front end and the viewer, behind one small interface so
// that tests see every message without a modal dialog blocking them.
#include <QString>
#include <vector>

class QWidget;

namespace veltaro {

enum class MessageIcon { None, Exclamation };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message with an OK button and returns when it is dismissed.
  virtual void show(const QString& text, MessageIcon icon) = 0;
};

// Shows a modal QMessageBox with an OK button, captioned with the program name.
class QtMessageSink : public MessageSink {
 public:
  explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
  void show(const QString& text, MessageIcon icon) override;

 private:
  QWidget* parent_;
};

// Keeps every message; for tests.
class RecordingMessageSink : public MessageSink {
 public:
  struct Message {
    QString text;
    MessageIcon icon;
  };
  void show(const QString& text, MessageIcon icon) override { messages.push_back({text, icon}); }
  void clear() { messages.clear(); }

  std::vector<Message> messages;
};

}  // namespace veltaro
