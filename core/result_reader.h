#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dose_cube.h"
#include "result_layout.h"

// The seven header lines of a result file: the run's conditions as the
// engine echoed them.
struct ResultHeader {
  int phantomCode = 0;             // 1 adult, 2 10-year-old, 3 5-year-old, other 1-year-old
  double lungDensity = 0.0;        // g/cm3
  std::string spectrumLine;        // third line exactly as written, trailing blanks kept
  double focusDistance = 0.0;      // focus to rotation centre, cm
  double beamWidthRotation = 0.0;  // at the rotation centre, rotation direction, cm
  double beamWidthAxial = 0.0;     // at the rotation centre, body axis, cm
  double historyCount = 0.0;       // photon histories
};

// Reads the header from the start of a result file's text. Fails when a
// numeric line holds no number at its start or a line is missing.
std::optional<ResultHeader> parseResultHeader(std::string_view text);

// Reads only as much of the file as the header needs. Fails when the file
// cannot be opened or its header cannot be read.
std::optional<ResultHeader> readResultHeader(const std::filesystem::path& path);

// What a path given as a result file turned out to be.
enum class ResultFileKind {
  File,     // a regular file of a size a result file can have
  Missing,  // nothing of that name
  Directory,
  Fifo,       // a named pipe: opening it would wait for a writer
  OtherKind,  // a socket or a device
  TooLarge,   // far larger than the fixed layout: not a result file
};

struct ResultFileCheck {
  ResultFileKind kind = ResultFileKind::Missing;
  std::uintmax_t size = 0;  // bytes, for a regular file
};

// The layout has a fixed size; a file more than twice as large is refused
// before anything is read into memory.
constexpr std::uintmax_t resultFileLayoutBytes = 6'344'874;
constexpr std::uintmax_t largestResultFileBytes = 2 * resultFileLayoutBytes;

// Looks at the path without opening it.
ResultFileCheck checkResultFile(const std::filesystem::path& path);

// An English phrase for a refused path, e.g. "is a directory, not a file".
std::string describeResultFileCheck(const ResultFileCheck& check);

// Reads up to `count` dose values from `text` into `out`, in file order. A
// line of the engine's exact layout (160 fields of 9 characters) is read
// field by field; any other line word by word, values running on across
// lines. A field or word that is not a number stores 0 and is counted in
// `unreadable`; reading goes on after it. Returns how many places were filled
// (numbers and unreadable ones); nothing beyond them is written.
std::size_t parseDoseValues(std::string_view text, double* out, std::size_t count, std::size_t* unreadable = nullptr);

// The position just after the first `lines` line ends of `text` (its end
// when it has fewer).
std::size_t skipLines(std::string_view text, int lines);

// Dose lines of the file (after the header): primary then scattered, each
// slab by slab, row by row, kDoseLateral columns a line.
constexpr int resultHeaderLines = kResultHeaderLines;

// How a load went.
struct DoseLoad {
  std::size_t read = 0;        // values read as numbers
  std::size_t unreadable = 0;  // values present but not numbers, shown as 0
  ResultFileCheck file;        // for a file on disk: what the path was
  // Values the file did not hold at all (it ended early).
  std::size_t missing() const { return DoseCube::valuesInFile - read - unreadable; }
};

// Replaces the cube by the doses of a result file held in memory: kinds 1
// and 2 from the file, cells that could not be read set to 0 (never left
// from an earlier file), kind 0 their sum.
DoseLoad loadDoseCube(std::string_view fileText, DoseCube& cube);

// The same for a file on disk, read in one go. A path that is not a regular
// file, a file far larger than the layout and one that cannot be opened read
// as no values at all; `file` says which.
// `bytes`, when given, receives the file's bytes as read (empty when none
// were), so that companions can be checked against what was shown.
DoseLoad loadResultFile(const std::filesystem::path& path, DoseCube& cube, std::string* bytes = nullptr);
