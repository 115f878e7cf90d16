// veltaro-render: draws a result file as the viewer shows it (maps, colour
// scale, profiles, outline, header) into a PNG, without a display; a voxel
// world's NAME.nrrd as the voxel window shows it (three planes, read-out,
// organ table, DVH).
//
//   veltaro-render result.dos3 out.png [slab]
//   veltaro-render NAME.nrrd out.png
//   veltaro-render --help
//
// With --on-screen first, the viewer is shown on the display instead, the
// pointer is put over the total-dose map for a read-out, and the screen is
// captured (used under a virtual X server for screenshots).
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "form2.h"
#include "message_sink.h"
#include "picture.h"
#include "plane_widget.h"
#include "render_options.h"
#include "result_reader.h"
#include "shared_values.h"
#include "voxel_set_check.h"
#include "voxel_view.h"

namespace {

class ConsoleMessages : public veltaro::MessageSink {
 public:
  void show(const QString& text, veltaro::MessageIcon) override {
    std::fprintf(stderr, "veltaro-render: %s\n", text.toLocal8Bit().constData());
  }
};

void runEventsFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Shows the loaded viewer, lets the real pointer read out the total dose at
// (x, y) mm of the axial map and captures the whole screen.
QPixmap captureOnScreen(Form2& viewer, double x, double y) {
  viewer.move(0, 0);
  viewer.show();
  runEventsFor(700);
  const auto* map = viewer.findChild<veltaro::Picture*>(QStringLiteral("Picture3"));
  const QPoint pixel = map->toPixel(x, y) + QPoint(map->borderWidth(), map->borderWidth());
  QCursor::setPos(map->mapToGlobal(pixel));
  runEventsFor(500);
  return QGuiApplication::primaryScreen()->grabWindow(0);
}

// A voxel world's result: the voxel window, with its three planes through
// the dose volume's centre, drawn (or shown and captured) into `output`.
int renderVoxelResult(const RenderCommandLine& line, const QFileInfo& result, const QString& output) {
  ConsoleMessages messages;
  VoxelView view(messages);
  if (!view.open(result.absoluteFilePath(), QCoreApplication::applicationDirPath())) return 1;
  QPixmap picture;
  if (line.onScreen) {
    view.move(0, 0);
    view.show();
    runEventsFor(700);
    // The pointer over the axial plane's crossing, for a read-out.
    const PlaneWidget* axial = view.plane(PlaneKind::Axial);
    const auto pixel = pixelOfVoxel(view.scene().grid, PlaneKind::Axial, view.crossing());
    QCursor::setPos(axial->mapToGlobal(axial->pointOf(pixel[0], pixel[1])));
    runEventsFor(500);
    picture = QGuiApplication::primaryScreen()->grabWindow(0);
  } else {
    picture = view.grab();
  }
  if (!picture.save(output, "PNG")) {
    std::fprintf(stderr, "veltaro-render: cannot write %s\n", line.outputPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const RenderCommandLine line = parseRenderCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.outcome) {
    case RenderCommandLine::Outcome::Help:
      std::fputs(line.text.c_str(), stdout);
      return 0;
    case RenderCommandLine::Outcome::Refused:
      std::fprintf(stderr, "veltaro-render: %s\n%s", line.text.c_str(), kRenderUsage);
      return 2;
    case RenderCommandLine::Outcome::Run:
      break;
  }
  if (!line.onScreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is given no arguments of its own: every argument was the tool's.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  const char* const resultArgument = line.resultPath.c_str();
  const QFileInfo result(QString::fromLocal8Bit(line.resultPath));
  const QString output = QFileInfo(QString::fromLocal8Bit(line.outputPath)).absoluteFilePath();
  const int slab = line.slab;
  if (isVoxelDoseName(result.fileName().toStdString())) {
    if (line.slabGiven) {
      std::fprintf(stderr, "veltaro-render: a slab is chosen for result files (*.dos3), not for a voxel world's %s\n%s",
                   resultArgument, kRenderUsage);
      return 2;
    }
    if (!result.isFile()) {
      std::fprintf(stderr, "veltaro-render: %s: no such file\n", resultArgument);
      return 1;
    }
    return renderVoxelResult(line, result, output);
  }
  const ResultFileCheck check = checkResultFile(result.filesystemFilePath());
  if (check.kind != ResultFileKind::File) {
    std::fprintf(stderr, "veltaro-render: %s: %s\n", resultArgument, describeResultFileCheck(check).c_str());
    return 1;
  }

  // The viewer lists the result files of the file's folder.
  veltaro::SharedValues shared;
  ConsoleMessages messages;
  Form2 viewer(shared, messages, result.absolutePath());
  viewer.resetForShow();
  if (!viewer.loadFile(result.fileName())) {
    std::fprintf(stderr, "veltaro-render: %s is not a readable result file (*.dos3)\n", resultArgument);
    return 1;
  }
  if (slab != 1) viewer.selectSlab(slab);
  const QPixmap picture = line.onScreen ? captureOnScreen(viewer, -53, 20) : viewer.grab();
  if (!picture.save(output, "PNG")) {
    std::fprintf(stderr, "veltaro-render: cannot write %s\n", line.outputPath.c_str());
    return 1;
  }
  return 0;
}
