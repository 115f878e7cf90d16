// The headless renderer as scripts call it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QFile>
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
      {"run.dos3 out.png 3 extra", 2},
      {"--bogus run.dos3 out.png", 2},
      {"--help", 0},
      {"missing.dos3 out.png", 1},
      {"broken.dos3 out.png", 1},
      {"run.dos3 nowhere/out.png", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(render(dir, c.arguments), c.status) << c.arguments;
  EXPECT_FALSE(QFile::exists(dir.filePath("out.png"))) << "nothing is drawn for what is refused";

  ASSERT_EQ(render(dir, "run.dos3 slab7.png 7"), 0);
  const QImage image(dir.filePath("slab7.png"));
  EXPECT_EQ(image.size(), QSize(1467, 771));
  // Slab 7 was chosen: the primary map (left, top) shows 50 % near its centre.
  EXPECT_EQ(image.pixel(216 + 2 + 203 + 30, 8 + 2 + 178 + 30), qRgb(255, 127, 127));
}

// A path that is no result file is named for what it is, at once: a pipe is
// not opened (it would wait for a writer), a huge file is not read.
TEST(Render, SaysWhatAPathThatIsNoResultFileIs) {
  QTemporaryDir dir;
  const std::filesystem::path path = dir.path().toStdString();
  std::filesystem::create_directory(path / "folder.dos3");
  ASSERT_EQ(::mkfifo((path / "pipe.dos3").c_str(), 0644), 0);
  writeTextFile(path / "huge.dos3", " 1\r\n");
  std::filesystem::resize_file(path / "huge.dos3", 3'000'000'000u);  // sparse
  const struct {
    const char* file;
    const char* words;
  } cases[] = {
      {"folder.dos3", "folder.dos3: is a directory, not a file"},
      {"pipe.dos3", "pipe.dos3: is a named pipe (FIFO), not a file"},
      {"huge.dos3", "huge.dos3: is 3000000000 bytes long, far more than a result file's 6344874"},
      {"missing.dos3", "missing.dos3: no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string command = "cd '" + dir.path().toStdString() + "' && timeout 60 '" RENDER_PATH "' " + c.file +
                                " out.png > /dev/null 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    QFile err(dir.filePath("err.txt"));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    const std::string text = err.readAll().toStdString();
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
  }
}

}  // namespace
