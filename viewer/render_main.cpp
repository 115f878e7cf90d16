// veltaro-render: draws a result file as the viewer shows it (maps, colour
// scale, profiles, outline, header) into a PNG, without a display.
//
//   veltaro-render result.dos3 out.png [slab]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>

#include "form2.h"
#include "message_sink.h"
#include "shared_values.h"

namespace {

class ConsoleMessages : public veltaro::MessageSink {
public:
    void show(const QString& text, veltaro::MessageIcon) override {
        std::fprintf(stderr, "veltaro-render: %s\n", text.toLocal8Bit().constData());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: veltaro-render result.dos3 out.png [slab 1-20]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    if (!result.isFile()) {
        std::fprintf(stderr, "veltaro-render: %s: no such file\n", argv[1]);
        return 1;
    }

    // The viewer lists the result files of its working directory.
    QDir::setCurrent(result.absolutePath());
    veltaro::SharedValues shared;
    ConsoleMessages messages;
    Form2 viewer(shared, messages);
    viewer.resetForShow();
    if (!viewer.loadFile(result.fileName())) {
        std::fprintf(stderr, "veltaro-render: %s is not a readable result file (*.dos3)\n", argv[1]);
        return 1;
    }
    if (slab != 1) viewer.selectSlab(slab);
    if (!viewer.grab().save(output, "PNG")) {
        std::fprintf(stderr, "veltaro-render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
