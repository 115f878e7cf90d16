// Runs the real Morvek executable unattended in a prepared working directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <string>

#include "test_fixtures.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome runMorvek(const fixtures::TempDir& dir) {
  const std::string command = "cd '" + dir.str() + "' && '" MORVEK_PATH "' < /dev/null > console.out 2> console.err";
  const int raw = std::system(command.c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fixtures::readBytes(dir / "console.out"),
            fixtures::readBytes(dir / "console.err")};
  std::filesystem::remove(dir / "console.out");
  std::filesystem::remove(dir / "console.err");
  return o;
}

TEST(Morvek, UnattendedRunWritesTheSameResultFileEveryTime) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.phantomCode = 4, .historyCount = 9000});
  const Outcome first = runMorvek(dir);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");

  // The times vary: each is checked for its I2 fields and then masked.
  const std::regex time("[ 12][0-9]:[ 0-5][0-9]:[ 0-5][0-9]");
  std::string transcript;
  std::istringstream lines(first.out);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string label : {" Start time =", " Finish time ="})
      if (line.starts_with(label)) {
        EXPECT_TRUE(std::regex_match(line.substr(label.size()), time)) << line;
        line = label + "hh:mm:ss";
      }
    if (!line.starts_with(" The in-air reference is 0")) transcript += line + "\n";
  }
  std::string expected = " \n <<< Monte Carlo Simulation >>>\n \n  ---  Push Enter key to start  ---\n"
                         " Start time =hh:mm:ss\n \n";
  for (int part = 1; part <= 9; ++part)
    for (int bin = 10; bin <= 241; ++bin) {
      char line[32];
      std::snprintf(line, sizeof line, "(%d/9)   %3d/241\n", part, bin);
      expected += line;
    }
  expected += " \n Start time =hh:mm:ss\n \n Finish time =hh:mm:ss\n \n"
              "  -- Simulation results are saved --\n       to test.dos3                     \n \n"
              "  --- Push Enter key for finish  ---\n \nStop - Program terminated.\n";
  EXPECT_EQ(transcript, expected);

  const std::string result = fixtures::readBytes(dir / "test.dos3");
  EXPECT_EQ(result.size(), 6344874u);
  EXPECT_EQ(result.substr(0, 74),
            " 4\r\n .250\r\nsample120kV.csv               \r\n 60.0\r\n 50.0\r\n  2.0\r\n .90E+04\r\n");
  EXPECT_EQ(result.find_first_of("naNA*", 74), std::string::npos) << "no NaN, infinity or overflow";

  const Outcome second = runMorvek(dir);
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(fixtures::readBytes(dir / "test.dos3") == result) << "repeat runs are byte-identical";
}

TEST(Morvek, MissingConditionsAreReportedWithoutCreatingTheFile) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path());
  std::filesystem::remove(dir / "joken.dat");
  const Outcome o = runMorvek(dir);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("joken.dat: cannot be opened: No such file or directory"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "joken.dat"));
}

}  // namespace
