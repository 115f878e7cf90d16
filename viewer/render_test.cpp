// The headless renderer as scripts call it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "result_file_fixture.h"

namespace {

int render(const QTemporaryDir& dir, const std::string& arguments) {
    const std::string command =
        "cd '" + dir.path().toStdString() + "' && '" RENDER_PATH "' " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Render, DrawsAResultFileAndRefusesWhatItCannot) {
    QTemporaryDir dir;
    const std::filesystem::path path = dir.path().toStdString();
    writeTextFile(path / "run.dos3", resultFileText(adultHeader(), [](int kind, int, int slab, int) {
                      return kind == 1 && slab == 7 ? 0.5 : 0.0;
                  }));
    writeTextFile(path / "broken.dos3", " 1\r\n");

    struct Case {
        const char* arguments;
        int status;
    };
    const Case cases[] = {
        {"", 2},
        {"run.dos3", 2},
        {"run.dos3 out.png 21", 2},
        {"run.dos3 out.png x", 2},
        {"missing.dos3 out.png", 1},
        {"broken.dos3 out.png", 1},
        {"run.dos3 nowhere/out.png", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(render(dir, c.arguments), c.status) << c.arguments;

    ASSERT_EQ(render(dir, "run.dos3 slab7.png 7"), 0);
    const QImage image(dir.filePath("slab7.png"));
    EXPECT_EQ(image.size(), QSize(1467, 771));
    // Slab 7 was chosen: the primary map (left, top) shows 50 % near its centre.
    EXPECT_EQ(image.pixel(216 + 2 + 203 + 30, 8 + 2 + 178 + 30), qRgb(255, 127, 127));
}

}  // namespace
