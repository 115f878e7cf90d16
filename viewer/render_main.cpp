// veltaro-render: draws a result file as the viewer shows it (maps, colour
// scale, profiles, outline, header) into a PNG, without a display.
//
//   veltaro-render result.dos3 out.png [slab]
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
#include <cstring>

#include "form2.h"
#include "message_sink.h"
#include "result_reader.h"
#include "picture.h"
#include "shared_values.h"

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

}  // namespace

int main(int argc, char** argv) {
    const bool onScreen = argc > 1 && std::strcmp(argv[1], "--on-screen") == 0;
    if (onScreen) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: veltaro-render [--on-screen] result.dos3 out.png [slab 1-20]\n");
        return 2;
    }
    if (!onScreen) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const QFileInfo result(QString::fromLocal8Bit(argv[1]));
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    int slab = 1;
    if (argc == 4) {
        bool ok = false;
        slab = QString::fromLocal8Bit(argv[3]).toInt(&ok);
        if (!ok || slab < 1 || slab > 20) {
            std::fprintf(stderr, "veltaro-render: the slab must be a whole number from 1 to 20\n");
            return 2;
        }
    }
    const ResultFileCheck check = checkResultFile(result.filesystemFilePath());
    if (check.kind != ResultFileKind::File) {
        std::fprintf(stderr, "veltaro-render: %s: %s\n", argv[1], describeResultFileCheck(check).c_str());
        return 1;
    }

    // The viewer lists the result files of the file's folder.
    veltaro::SharedValues shared;
    ConsoleMessages messages;
    Form2 viewer(shared, messages, result.absolutePath());
    viewer.resetForShow();
    if (!viewer.loadFile(result.fileName())) {
        std::fprintf(stderr, "veltaro-render: %s is not a readable result file (*.dos3)\n", argv[1]);
        return 1;
    }
    if (slab != 1) viewer.selectSlab(slab);
    const QPixmap picture = onScreen ? captureOnScreen(viewer, -53, 20) : viewer.grab();
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "veltaro-render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
