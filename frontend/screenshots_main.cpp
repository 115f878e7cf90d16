// veltaro-screenshots OUTPUT_DIR SPECTRUM.csv: shows each window of the front
// end as an operator would reach it and saves what it shows as PNG files, for
// a reviewer to look at. Meant to run under a virtual X display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>

#include "engine_launcher.h"
#include "form1.h"
#include "form3.h"
#include "form4.h"
#include "message_sink.h"
#include "questions.h"
#include "shared_values.h"

using namespace veltaro;

namespace {

class NoEngine : public EngineLauncher {
 public:
  LaunchResult start(const QString&, const EngineRun&) override { return {true, QString()}; }
};

bool save(QWidget& window, const QString& directory, const QString& name) {
  window.show();
  window.raise();
  window.activateWindow();
  QTest::qWait(300);
  const QString path = QDir(directory).filePath(name);
  if (!window.grab().save(path)) {
    std::cerr << "cannot save " << path.toStdString() << "\n";
    return false;
  }
  std::cout << path.toStdString() << "\n";
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: veltaro-screenshots OUTPUT_DIR SPECTRUM.csv\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString spectrum = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  QDir().mkpath(output);
  QTemporaryDir work;
  // The windows as a first start shows them: no remembered settings.
  QTemporaryDir settingsPlace;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPlace.path());
  const QString spectrumName = QFileInfo(spectrum).fileName();
  if (!QFile::copy(spectrum, QDir(work.path()).filePath(spectrumName))) return 1;

  SharedValues shared;
  RecordingMessageSink messages;
  RecordingQuestions questions;
  NoEngine launcher;
  Form3 form3;
  Form4 form4(shared, messages, questions, launcher, form3, work.path());
  Form1 form1(shared, form4, work.path());

  bool ok = save(form1, output, "form1.png");
  form1.Command1->click();
  ok = save(form4, output, "form4-reset.png") && ok;
  form4.File1->choose(spectrumName);
  form4.Command1->click();
  ok = save(form4, output, "form4-graphs.png") && ok;
  const auto saveBox = [&](QMessageBox::Icon icon, const QString& text, const QString& name) {
    QMessageBox box(icon, QStringLiteral("Veltaro"), text, QMessageBox::Ok);
    if (icon == QMessageBox::Question) {
      box.setStandardButtons(QMessageBox::NoButton);
      box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
      box.setDefaultButton(box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole));
    }
    return save(box, output, name);
  };
  // The fast mode with a target, then its long-time notice and the question
  // before a result is replaced, as the operator sees them.
  form4.ModeFast->click();
  form4.StopTarget->click();
  ok = save(form4, output, "form4-fast.png") && ok;
  form4.Command5->click();
  if (!messages.messages.empty()) {
    ok = saveBox(QMessageBox::NoIcon, messages.messages.back().text, "notice-fast-unmeasured.png") && ok;
    messages.clear();
  }
  // An earlier parallel run's record gives the estimate its speed.
  QFile earlier(QDir(work.path()).filePath("earlier.run.json"));
  if (earlier.open(QIODevice::WriteOnly))
    earlier.write(R"({"record_version":2,"mode":"parallel","estimator":"track-length","histories_per_second":6.1e5,)"
                  R"("finish":"2026-12-01T10:00:00Z","histories":{"requested":1e8,"run":8e6},)"
                  R"("target_uncertainty":{"percent":1.5,"reached":1.46}})");
  earlier.close();
  form4.Command5->click();
  form4.hide();
  ok = save(form3, output, "form3.png") && ok;
  form3.hide();
  if (!messages.messages.empty()) {
    ok = saveBox(QMessageBox::NoIcon, messages.messages.back().text, "notice-fast.png") && ok;
    messages.clear();
  }
  QFile(QDir(work.path()).filePath("sample21.dos3")).open(QIODevice::WriteOnly);
  form4.Command3->click();
  if (!questions.asked.empty())
    ok = saveBox(QMessageBox::Question, questions.asked.back(), "question-replace.png") && ok;
  messages.clear();
  for (const auto& message : messages.messages) std::cerr << "message: " << message.text.toStdString() << "\n";
  return ok && messages.messages.empty() ? 0 : 1;
}
