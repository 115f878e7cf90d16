#pragma once
// The spectrum file made by the separate spectrum program, as the front end
// reads it, and what was read from the last such file.
//
// Layout: line 1 is a comment line, read whole. From line 2 on the file is a
// sequence of fields; a field ends at a comma or at a line end, both alike, so
// the reader does not depend on where the lines break. Leading blanks of a
// field are skipped, as are empty lines and a line end right after a comma; a
// field in double quotes may contain commas. The fields in order:
//   N (index of the last direction, 0..25), one skipped field,
//   N+1 distances from the centre [cm], one skipped field,
//   N+1 second values (not used), one skipped field,
//   N+1 aluminium-equivalent filter paths [mm],
//   300 energy rows: the bin energy (ignored: bin j is taken at 0.5 j keV)
//   followed by the relative fluence of the bin for directions 0..N.
// Anything after the 300th energy row is ignored.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "joken_format.h"

namespace veltaro {

// What is read goes into joken.dat unchanged: its sizes are that file's.
constexpr int kMaxDirections = ::kMaxDirections;  // directions 0..25
constexpr int kEnergyBins = kSpectrumBins;        // 0.5 keV each, bins 1..300

struct SpectrumData {
  std::string CommentLine;                           // bytes as in the file, without the line end
  int LastDirection = 0;                             // N: directions 0..N, 0 is the centre of the beam
  std::array<double, kMaxDirections> Distance{};     // cm from the centre at the rotation centre
  std::array<double, kMaxDirections> SecondValue{};  // read but not used
  std::array<double, kMaxDirections> AlThickness{};  // mm of aluminium equivalent
  // Fluence[i][j]: relative fluence of direction i in bin j (j = 1..300; 0 unused).
  std::array<std::array<double, kEnergyBins + 1>, kMaxDirections> Fluence{};
  double CentreMax = 0;  // largest Fluence[0][j]: the spectrum graph's full scale
};

// Why a file was refused: empty when it was read. The text is UTF-8 Japanese,
// ready to be shown after the file's name.
struct SpectrumProblem {
  std::string text;
  bool ok() const { return text.empty(); }
};

// The comment line: the bytes of the first line without its line end (a UTF-8
// byte-order mark is dropped).
std::string firstLine(std::string_view content);

// Reads a whole spectrum file's content into `data`. A file that breaks the
// layout (N outside 0..25 or not whole, missing fields, text where a number
// belongs, a centre spectrum whose maximum is not above 0) is refused and
// leaves `data` untouched. On success, values of directions beyond N keep
// what they held.
SpectrumProblem parseSpectrum(std::string_view content, SpectrumData& data);

// Reads the file and parses it; an unreadable or oversized file is refused.
SpectrumProblem readSpectrumFile(const std::filesystem::path& path, SpectrumData& data);

// Whether `content` starts as a spectrum table: after its comment line, its
// first field (the count of directions) is a number. A report's or the
// engine's tables (a header of names, then rows that start with a region's
// or organ's name) do not; a spectrum that breaks its layout further on still
// does, so that the graph button can say what is wrong with it.
bool startsAsSpectrum(std::string_view content);
// The same for the start of a file (its first 4 KiB); false when it cannot be read.
bool fileStartsAsSpectrum(const std::filesystem::path& path);

// Reads the first line of a file for display; false when it cannot be read.
bool readFirstLine(const std::filesystem::path& path, std::string& line);

}  // namespace veltaro
