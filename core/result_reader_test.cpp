/*
 * Exercises the result-file reader on texts the fixture builds in the engine's fixed layout. It
 * covers header parsing, the fixture's own number format, loading of both blocks with their sum as
 * kind 0, and counting of unreadable and missing values after truncation or damage. It also covers
 * refusal of paths that are not regular files of a possible size. Cubes start fresh or
 * deliberately stale, so a value surviving an earlier load would show.
 */
#include "result_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "result_file_fixture.h"

namespace {

TEST(ResultHeader, ReadsTheSevenHeaderLinesAsWritten) {
  // Lines end in CR LF and an eighth line follows the seven of the header, so this checks that
  // parsing stops after seven lines and keeps the third line's trailing blanks. It also checks
  // Fortran-style numbers: ".250" is 0.25 and " .10E+09" is 0.1 times 10^9, i.e. 1e8.
  const std::string text =
      " 2\r\n.250\r\n120kV-sample.csv              \r\n 60.0\r\n 40.0\r\n  5.0\r\n .10E+09\r\n .123E+02";
  const auto header = parseResultHeader(text);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->phantomCode, 2);
  EXPECT_EQ(header->lungDensity, 0.25);
  EXPECT_EQ(header->spectrumLine, "120kV-sample.csv              ");
  EXPECT_EQ(header->focusDistance, 60.0);
  EXPECT_EQ(header->beamWidthRotation, 40.0);
  EXPECT_EQ(header->beamWidthAxial, 5.0);
  EXPECT_EQ(header->historyCount, 1e8);
}

TEST(ResultHeader, RejectsHeadersThatCannotBeRead) {
  // Each text fails differently: empty, too few lines, six lines with no seventh, a field of
  // asterisks where a number must stand, and a first line that is no integer.
  const char* broken[] = {
      "",
      " 1\r\n.250\r\n",                                                 // no third line
      " 1\r\n.250\r\nname\r\n 60.0\r\n 40.0\r\n  5.0\r\n",              // six values
      " 1\r\n.250\r\nname\r\n 60.0\r\n*****\r\n  5.0\r\n .10E+09\r\n",  // oversized field
      "xx\r\n.250\r\nname\r\n 60.0\r\n 40.0\r\n  5.0\r\n .10E+09\r\n",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseResultHeader(text));
  }
  EXPECT_FALSE(readResultHeader(std::filesystem::path(::testing::TempDir()) / "vanished.dos3"));
}

TEST(ResultReader, FixtureWritesTheEngineLayoutExactly) {
  // A three-digit mantissa in [0.1, 1) and a two-digit exponent. 12.34 is 0.1234 times 10^2,
  // giving ".123E+02". 0.9996 rounds to 1.000, which is renormalised to .100 with exponent 1.
  EXPECT_EQ(fortranE93(12.34), " .123E+02");
  EXPECT_EQ(fortranE93(0.0), " .000E+00");
  EXPECT_EQ(fortranE93(0.9996), " .100E+01");
  const std::string text = resultFileText(adultHeader(), [](int, int, int, int) { return 0.5; });
  // The fixture's full text must match resultFileLayoutBytes, the size the reader's limits are
  // built on.
  EXPECT_EQ(text.size(), 6'344'874u);
  EXPECT_EQ(text.substr(0, 20), " 1\r\n .250\r\n120kV.csv");
}

TEST(ResultReader, LoadsBothBlocksInFileOrderAndSumsTheTotal) {
  // Each probe gets a value that no other cell of its kind carries.
  struct Probe {
    int column, slab, row;
  };
  // Corners of the cube plus one inner cell. Probe n gets 0.1 times (n+1) in kind 1 and 0.01 times
  // (n+1) in kind 2, so a value landing in the wrong cell or block cannot match by chance.
  const Probe probes[] = {{1, 1, 1}, {160, 1, 1}, {1, 1, 110}, {1, 20, 1}, {160, 20, 110}, {37, 8, 53}};
  auto dose = [&](int kind, int column, int slab, int row) {
    for (std::size_t n = 0; n < std::size(probes); ++n)
      if (probes[n].column == column && probes[n].slab == slab && probes[n].row == row)
        return kind == 1 ? 0.1 * double(n + 1) : 0.01 * double(n + 1);
    return 0.0;
  };
  DoseCube cube;
  EXPECT_EQ(loadDoseCube(resultFileText(adultHeader(), dose), cube).read, DoseCube::valuesInFile);
  for (std::size_t n = 0; n < std::size(probes); ++n) {
    const Probe& p = probes[n];
    SCOPED_TRACE(::testing::Message() << "probe " << n);
    EXPECT_DOUBLE_EQ(cube.at(1, p.column, p.slab, p.row), 0.1 * double(n + 1));
    EXPECT_DOUBLE_EQ(cube.at(2, p.column, p.slab, p.row), 0.01 * double(n + 1));
    EXPECT_DOUBLE_EQ(cube.at(0, p.column, p.slab, p.row), 0.11 * double(n + 1));
  }
  double sum = 0;
  for (double v : cube.values) sum += v;
  // Kind 0 carries 0.11 times 21, and kinds 1 and 2 together carry the same again. The cube
  // therefore sums to about 4.62, and any stray non-zero cell would shift it.
  EXPECT_NEAR(sum, 2 * 0.11 * (1 + 2 + 3 + 4 + 5 + 6), 1e-12);
}

// A truncated or damaged file must never leave doses of the previously
// loaded file in the cube.
TEST(ResultReader, UnreadCellsAreZeroedAndCounted) {
  // Primary cells are 0.25 and scattered ones 0.5, so the counts below tell which block each read
  // value came from.
  const std::string full = resultFileText(adultHeader(), [](int kind, int, int, int) { return kind * 0.25; });
  const std::size_t headerBytes = skipLines(full, resultHeaderLines);
  // 160 fields of 9 characters plus CR LF.
  const std::size_t lineBytes = 1442;
  std::string damaged = full;
  // Overwrites the fifth field of the fourth dose line with nine characters, so the line keeps the
  // exact layout and is read field by field.
  damaged.replace(headerBytes + 3 * lineBytes + 9 * 4, 9, "*********");

  // Unreadable words in a line that is not of the engine's layout: each
  // costs its own place only.
  const std::string wordLine = std::string(1440 - 20, ' ') + "  x .250E+00  NaN ";
  // The new second line is 1420 blanks and 18 characters, not a layout line, so it is read as
  // words. "x" and "NaN" are unreadable and ".250E+00" is read. The next line's 160 values then
  // fill places 163 onward: 321 read, 2 unreadable.
  const std::string words =
      full.substr(0, headerBytes + lineBytes) + wordLine + "\r\n" + full.substr(headerBytes + 2 * lineBytes, lineBytes);
  std::string lastValue = full;
  lastValue.replace(full.size() - 2 - 9, 9, "  garbage");

  struct Case {
    const char* name;
    std::string text;
    std::size_t expectedRead, expectedUnreadable;
  };
  // The cut case keeps two whole lines and 50 fields of the third: 2 × 160 + 50 = 370 values read,
  // the rest missing.
  const Case cases[] = {
      {"complete", full, DoseCube::valuesInFile, 0},
      {"cut inside line 3 of the primary block", full.substr(0, headerBytes + 2 * lineBytes + 9 * 50), 2 * 160 + 50, 0},
      // An overflowing field is nine asterisks with no separating blank; in
      // the fixed layout it costs that one value, and every later value is read.
      {"asterisks in line 4", damaged, DoseCube::valuesInFile - 1, 1},
      {"words in line 2", words, 160 + 1 + 160, 2},
      {"last value", lastValue, DoseCube::valuesInFile - 1, 1},
      {"header only", full.substr(0, headerBytes), 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoseCube cube;
    std::fill(cube.values.begin(), cube.values.end(), 9.0);  // an earlier file's doses
    const DoseLoad load = loadDoseCube(c.text, cube);
    EXPECT_EQ(load.read, c.expectedRead);
    EXPECT_EQ(load.unreadable, c.expectedUnreadable);
    std::size_t primary = 0, scattered = 0, zero = 0, stale = 0;
    // This range holds the places filled from the file; every place not read as a number,
    // unreadable or missing, must hold 0 and none the stale 9.0.
    for (std::size_t n = DoseCube::cellsPerKind; n < 3 * DoseCube::cellsPerKind; ++n) {
      const double v = cube.values[n];
      primary += v == 0.25;
      scattered += v == 0.5;
      zero += v == 0.0;
      stale += v == 9.0;
    }
    EXPECT_EQ(primary + scattered, c.expectedRead);
    EXPECT_EQ(zero, DoseCube::valuesInFile - c.expectedRead);
    EXPECT_EQ(load.missing(), DoseCube::valuesInFile - c.expectedRead - c.expectedUnreadable);
    EXPECT_EQ(stale, 0u);
    // Kind 0 is the sum even where its parts were zeroed.
    EXPECT_EQ(cube.at(0, 1, 1, 1), cube.at(1, 1, 1, 1) + cube.at(2, 1, 1, 1));
  }
}

TEST(ResultReader, LoadsFromDiskAndTreatsAMissingFileAsEmpty) {
  const auto dir = std::filesystem::path(::testing::TempDir());
  writeTextFile(dir / "disk.dos3",
                resultFileText(adultHeader(), [](int, int column, int, int) { return column * 0.001; }));
  DoseCube cube;
  EXPECT_EQ(loadResultFile(dir / "disk.dos3", cube).read, DoseCube::valuesInFile);
  // Dose is 0.001 per column in each block, so the total at column 123 is 0.123 + 0.123 = 0.246.
  EXPECT_DOUBLE_EQ(cube.at(0, 123, 4, 5), 0.246);
  const auto header = readResultHeader(dir / "disk.dos3");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->spectrumLine, adultHeader().spectrumLine);
  const DoseLoad missing = loadResultFile(dir / "missing.dos3", cube);
  EXPECT_EQ(missing.read, 0u);
  EXPECT_EQ(missing.file.kind, ResultFileKind::Missing);
  // The failed load still replaces the cube, so the earlier file's value is gone.
  EXPECT_EQ(cube.at(0, 123, 4, 5), 0.0);
  std::filesystem::remove(dir / "disk.dos3");
}

// Paths that are not result files are named for what they are, and none is
// opened or read into memory: a pipe would block, a huge file would fill it.
TEST(ResultReader, PathsThatAreNoResultFileAreRefusedForWhatTheyAre) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "not-results";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.dos3");
  // Needs POSIX mkfifo; the pipe must be recognised from its type alone.
  ASSERT_EQ(::mkfifo((dir / "pipe.dos3").c_str(), 0644), 0);
  writeTextFile(dir / "huge.dos3", resultFileText(adultHeader(), [](int, int, int, int) { return 0.5; }));
  // Extends the file to 3 GB without writing, far beyond largestResultFileBytes, so only its size
  // can refuse it.
  std::filesystem::resize_file(dir / "huge.dos3", 3'000'000'000u);  // sparse: no disk used
  // Exactly at the limit, so it counts as a file, yet it holds no header and no values.
  writeTextFile(dir / "long.dos3", std::string(largestResultFileBytes, ' '));

  const struct {
    const char* name;
    ResultFileKind kind;
    const char* words;
  } cases[] = {
      {"folder.dos3", ResultFileKind::Directory, "is a directory"},
      {"pipe.dos3", ResultFileKind::Fifo, "named pipe (FIFO)"},
      {"huge.dos3", ResultFileKind::TooLarge, "is 3000000000 bytes long"},
      {"gone.dos3", ResultFileKind::Missing, "no such file"},
      {"long.dos3", ResultFileKind::File, "is a file"},  // at the limit: read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultFileCheck check = checkResultFile(dir / c.name);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_NE(describeResultFileCheck(check).find(c.words), std::string::npos) << describeResultFileCheck(check);
    EXPECT_FALSE(readResultHeader(dir / c.name));
    DoseCube cube;
    const DoseLoad load = loadResultFile(dir / c.name, cube);
    EXPECT_EQ(load.file.kind, c.kind);
    EXPECT_EQ(load.read + load.unreadable, 0u);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
