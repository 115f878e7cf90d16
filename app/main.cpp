// Veltaro: the operator's program. Builds the windows once, shows the start
// screen and runs until the operator leaves.
#include <QApplication>
#include <QDir>

#include "artwork.h"
#include "engine_launcher.h"
#include "form1.h"
#include "form3.h"
#include "form4.h"
#include "message_sink.h"
#include "shared_values.h"
#ifdef VELTARO_HAS_VIEWER
#include "form2.h"
#endif

using namespace veltaro;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setWindowIcon(programIcon());
  // Only the start screen's "終了" (or closing it) ends the program.
  app.setQuitOnLastWindowClosed(false);

  SharedValues shared;
  QtMessageSink messages;
  TerminalEngineLauncher launcher;
  const QString workingDirectory = QDir::currentPath();

  Form3 form3;
  Form4 form4(shared, messages, launcher, form3, workingDirectory);
  Form1 form1(shared, form4, workingDirectory);
#ifdef VELTARO_HAS_VIEWER
  Form2 form2(shared, messages);
  form1.setViewer(&form2, [&form2] { form2.resetForShow(); });
  QObject::connect(&form2, &Form2::backToStart, &form1, &QWidget::show);
#endif
  form1.show();
  return app.exec();
}
