// Runs the real Morvek executable unattended in a prepared working directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>

#include "file_digest.h"
#include "test_fixtures.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome runMorvek(const fixtures::TempDir& dir, const std::string& program = MORVEK_PATH) {
  const std::string command = "cd '" + dir.str() + "' && '" + program + "' < /dev/null > console.out 2> console.err";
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
  std::string expected =
      " \n <<< Monte Carlo Simulation >>>\n \n  ---  Push Enter key to start  ---\n"
      " Start time =hh:mm:ss\n \n";
  for (int part = 1; part <= 9; ++part)
    for (int bin = 10; bin <= 241; ++bin) {
      char line[32];
      std::snprintf(line, sizeof line, "(%d/9)   %3d/241\n", part, bin);
      expected += line;
    }
  expected +=
      " \n Start time =hh:mm:ss\n \n Finish time =hh:mm:ss\n \n"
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

// The exact mode's result on the shipped tables and adult map, pinned by its
// digest: the engine's arithmetic and draws are pinned on synthetic tables
// elsewhere; this pins what the shipped data make of them. The digest changes
// only when a shipped table is corrected (and then in the commit that corrects
// it, saying why); the last change: the energy-absorption coefficients computed
// from first principles (AirMUtr.dat).
TEST(Morvek, ResultOnTheShippedTablesIsPinned) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.phantomCode = 1, .historyCount = 9000});
  for (const char* name : {"ICRUSoft.dat", "AirMUtr.dat", "Mus.dat", "Chest-Adult.dat"})
    std::filesystem::copy_file(std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / name, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
  const Outcome o = runMorvek(dir);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(sha256OfFile((dir / "test.dos3").string()), "a244717bd374bb144771b6c3e1219f5c11910cd7f028d878069d59469f1394a8");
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

// A console whose reader has gone must not cost the result: standard output
// is a pipe whose reading end is closed before the engine writes a line.
TEST(Morvek, ClosedConsolePipeDoesNotCostTheResult) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.phantomCode = 4, .historyCount = 900});
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    if (::chdir(dir.str().c_str()) != 0 || none < 0) ::_exit(127);
    ::dup2(none, 0);
    ::dup2(ends[1], 1);
    ::dup2(none, 2);
    ::execl(MORVEK_PATH, "Morvek", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fixtures::readBytes(dir / "test.dos3").size(), 6344874u);
}

// An input file that is a directory or a named pipe is named for what it is
// (a pipe is never opened: that would wait for a writer forever).
TEST(Morvek, InputThatIsNoFileIsNamedForWhatItIs) {
  const struct {
    const char* file;
    bool fifo;
    const char* words;
  } cases[] = {
      {"Mus.dat", false, "Mus.dat: cannot be opened: it is a directory, not a file"},
      {"Chest-Adult.dat", false, "Chest-Adult.dat: cannot be opened: it is a directory, not a file"},
      {"ICRUSoft.dat", true, "ICRUSoft.dat: cannot be opened: it is a named pipe (FIFO), not a file"},
      {"joken.dat", true, "joken.dat: cannot be opened: it is a named pipe (FIFO), not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path());
    std::filesystem::remove(dir / c.file);
    if (c.fifo)
      ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
    else
      std::filesystem::create_directory(dir / c.file);
    const Outcome o = runMorvek(dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
  }
}

// The running program is one of the engine's own files whatever its name.
TEST(Morvek, ResultNamedLikeTheRunningProgramIsRefused) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.resultName = "engine"});
  std::filesystem::copy_file(MORVEK_PATH, dir / "engine");
  std::filesystem::permissions(dir / "engine", std::filesystem::perms::owner_all);
  const std::string before = fixtures::readBytes(dir / "engine");
  const Outcome o = runMorvek(dir, (dir / "engine").string());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("is the engine's program file"), std::string::npos) << o.err;
  EXPECT_TRUE(fixtures::readBytes(dir / "engine") == before);
}

// A filtration profile thinner away from the centre than on the central ray
// gives rays weights exp(+(L1 - L) mu_f); with a thick central path those
// leave the float range. Swept over thick and thin profiles with the shipped
// tables: either the result holds only numbers, or the run is refused before
// the banner with the reason.
TEST(Morvek, ThickAndThinFiltrationProfilesNeverGiveNonFiniteDoses) {
  const struct {
    const char* name;
    fixtures::Lines profile;  // record 9 and the profile rows
    const char* lungDensity;
    const char* refusal;  // nullptr: the run completes
  } cases[] = {
      {"thin, rising", {"002", "000.0  00.3000", "010.0  00.5000", "025.0  01.2000"}, "0.250", nullptr},
      {"20 cm, rising", {"002", "000.0  20.0000", "010.0  21.0000", "025.0  25.6000"}, "0.250", nullptr},
      {"99 cm, flat", {"000", "000.0  99.9999"}, "0.250", nullptr},
      {"1 cm at the centre, none at the edge", {"001", "000.0  01.0000", "025.0  00.0000"}, "0.250", nullptr},
      {"5 cm, slightly thinner outside", {"001", "000.0  05.0000", "025.0  04.9000"}, "0.250", nullptr},
      {"20 cm at the centre, 0.6 cm beside it",
       {"002", "000.0  20.0000", "001.0  00.6000", "025.0  05.6000"},
       "0.250",
       "the filtration path is 0.6 cm at 1 cm from the centre, 19.4 cm less than on the central ray"},
      {"40 cm at the centre, none at the edge",
       {"001", "000.0  40.0000", "025.0  00.0000"},
       "0.250",
       "cm less than on the central ray"},
      {"lung density 1E-30",
       {"002", "000.0  00.3000", "010.0  00.5000", "025.0  01.2000"},
       "1.0E-30",
       "lung density of 1e-30 g/cm^3 the dose tallies would leave the range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path());
    for (const char* table : {"ICRUSoft.dat", "AirMUtr.dat", "Mus.dat", "Chest-1.dat"})
      std::filesystem::copy_file(std::string(VELTARO_SOURCE_DIR "/data/") + table, dir / table,
                                 std::filesystem::copy_options::overwrite_existing);
    fixtures::Lines joken = fixtures::jokenLines({.phantomCode = 4, .historyCount = 90000});
    joken[1] = c.lungDensity;
    joken.erase(joken.begin() + 8, joken.begin() + 12);
    joken.insert(joken.begin() + 8, c.profile.begin(), c.profile.end());
    fixtures::writeLines(dir / "joken.dat", joken);

    const Outcome o = runMorvek(dir);
    if (c.refusal) {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "") << "refused before the banner";
      EXPECT_NE(o.err.find(c.refusal), std::string::npos) << o.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3"));
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      const std::string result = fixtures::readBytes(dir / "test.dos3");
      EXPECT_EQ(result.size(), 6344874u);
      EXPECT_EQ(result.find_first_of("naNA*", 74), std::string::npos) << "no NaN, infinity or overflow";
      EXPECT_NE(result.find_first_of("123456789", 74), std::string::npos) << "some dose";
    }
  }
}

}  // namespace
