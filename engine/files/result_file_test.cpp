#include "result_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <memory>

#include "result_name.h"
#include "result_set.h"
#include "test_fixtures.h"
#include "text_io.h"

namespace {

std::unique_ptr<RunConditions> sampleConditions() {
  auto c = std::make_unique<RunConditions>();
  c->phantomCode = 2;
  c->lungDensity = 0.25f;
  c->spectrumName = readNameField("sample120kV.csv");
  c->resultName = readNameField("run.dos3");
  c->focusDistance = 60.0f;
  c->beamWidthRotation = 50.0f;
  c->beamWidthAxial = 2.0f;
  c->historyCount = 1e8f;
  return c;
}

// Line `n` (1-based) of a CR LF file, without its ending.
std::string lineOf(const std::string& file, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = file.find("\r\n", start) + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

TEST(Normalisation, DividesByEightTimesTheReferenceAndTheCellVolume) {
  auto dose = std::make_unique<DoseGrid>();
  dose->at(1, 1, 1, 1) = 8.0f;
  dose->at(2, 160, 20, 110) = 0.3f;
  AirReference air{2.0f};
  EXPECT_TRUE(normaliseDose(*dose, air));
  EXPECT_EQ(air.kerma, 16.0f);
  EXPECT_EQ(dose->at(1, 1, 1, 1), 8.0f / 16.0f / 0.005f);
  EXPECT_EQ(dose->at(2, 160, 20, 110), 0.3f / 16.0f / 0.005f);
  EXPECT_EQ(dose->at(1, 2, 1, 1), 0.0f);
}

TEST(Normalisation, ZeroReferenceGivesAllZeroDose) {
  auto dose = std::make_unique<DoseGrid>();
  dose->at(1, 5, 5, 5) = 3.0f;
  AirReference air{0.0f};
  EXPECT_FALSE(normaliseDose(*dose, air));
  for (float v : dose->value[0][4][4]) EXPECT_EQ(v, 0.0f);
}

TEST(ResultFile, LayoutOfHeaderAndDoseLines) {
  const auto c = sampleConditions();
  auto dose = std::make_unique<DoseGrid>();
  dose->at(1, 1, 1, 1) = 12.34f;
  dose->at(1, 3, 2, 5) = 0.05f;
  dose->at(2, 1, 1, 1) = 1.0f;
  dose->at(2, 160, 20, 110) = 0.9996f;
  std::string file;
  formatResultFile(file, *c, *dose);

  EXPECT_EQ(file.size(), 6344874u);
  EXPECT_EQ(file.substr(0, 74),
            " 2\r\n .250\r\nsample120kV.csv               \r\n 60.0\r\n 50.0\r\n  2.0\r\n .10E+09\r\n");
  const std::string zero = " .000E+00";
  const std::string line8 = lineOf(file, 8);
  EXPECT_EQ(line8.size(), 1440u);
  EXPECT_EQ(line8.substr(0, 18), " .123E+02" + zero);
  EXPECT_EQ(lineOf(file, 8 + 110 + 4).substr(18, 9), " .500E-01");  // iz 2, iy 5, ia 3
  EXPECT_EQ(lineOf(file, 2208).substr(0, 9), " .100E+01");          // first scattered line
  EXPECT_EQ(lineOf(file, 4407).substr(1431), " .100E+01");          // the last value
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  size_t lines = 0;
  for (size_t i = 74; i < file.size(); i += kResultLineBytes) {
    lines += file.compare(i + 1440, 2, "\r\n") == 0;
  }
  EXPECT_EQ(lines, 4400u);
}

TEST(ResultFile, HeaderFieldForms) {
  auto c = sampleConditions();
  c->phantomCode = 1;
  c->lungDensity = 1.5f;
  c->spectrumName = readNameField("  \x8c\x76 spaced.csv");
  c->focusDistance = 1000.0f;
  c->beamWidthRotation = 9.96f;
  c->beamWidthAxial = 0.5f;
  c->historyCount = 9.0f;
  auto dose = std::make_unique<DoseGrid>();
  std::string file;
  formatResultFile(file, *c, *dose);
  EXPECT_EQ(file.substr(0, 74), " 1\r\n1.500\r\n" + std::string("  \x8c\x76 spaced.csv") + std::string(15, ' ') +
                                    "\r\n*****\r\n 10.0\r\n   .5\r\n .90E+01\r\n");
}

TEST(ResultFile, WrittenThroughATemporaryFileAndReplacesAnOlderOne) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / "run.dos3", {"older"});
  EXPECT_EQ(writeFileAtomically(dir.str(), "run.dos3", "new bytes"), "");
  EXPECT_EQ(fixtures::readBytes(dir / "run.dos3"), "new bytes");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(ResultFile, FailedWriteKeepsTheOlderFileAndLeavesNoPartialFile) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / "run.dos3", {"older"});
  // A file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto c = sampleConditions();
  auto dose = std::make_unique<DoseGrid>();
  const std::string error = writeResultFile(*c, *dose, dir.str());
  setrlimit(RLIMIT_FSIZE, &previous);

  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(fixtures::readBytes(dir / "run.dos3"), "older\r\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ResultFile, MissingDirectoryIsReported) {
  fixtures::TempDir dir;
  const std::string error = writeFileAtomically((dir / "gone").string(), "run.dos3", "x");
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// A run killed while writing leaves its temporary file; the next run that
// writes the same result removes it, and nothing of other results or of a
// writer that still runs.
TEST(ResultFile, StaleTemporariesOfTheSameResultAreRemoved) {
  fixtures::TempDir dir;
  const std::string stale = temporaryResultName("run.dos3", 2147483646);  // above any process id
  const std::string live = temporaryResultName("run.dos3", getppid());
  const std::string other = temporaryResultName("other.dos3", 2147483646);
  for (const std::string& name : {stale, live, other, std::string(".run.dos3.partial"), std::string("run.dos3.part1")})
    fixtures::writeLines(dir / name, {"left behind"});
  EXPECT_EQ(writeFileAtomically(dir.str(), "run.dos3", "new bytes"), "");
  EXPECT_EQ(fixtures::readBytes(dir / "run.dos3"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(dir / stale));
  for (const std::string& kept : {live, other, std::string(".run.dos3.partial"), std::string("run.dos3.part1")})
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
}

// What the rename would destroy, a write-protected older result or a
// directory, is reported and left as it is.
TEST(ResultFile, TargetsThatMustNotBeReplacedAreLeftAlone) {
  fixtures::TempDir dir;
  fixtures::writeLines(dir / "kept.dos3", {"older"});
  std::filesystem::permissions(dir / "kept.dos3",
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::filesystem::create_directory(dir / "folder.dos3");
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {{"kept.dos3", "write-protected"}, {"folder.dos3", "is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(resultTargetProblem(dir.str(), c.name).find(c.problem), std::string::npos);
    EXPECT_NE(writeFileAtomically(dir.str(), c.name, "new bytes").find(c.problem), std::string::npos);
  }
  EXPECT_EQ(fixtures::readBytes(dir / "kept.dos3"), "older\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.dos3"));
  EXPECT_EQ(resultTargetProblem(dir.str(), "new.dos3"), "");
}

}  // namespace
