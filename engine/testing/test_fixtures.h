#pragma once
// A small, physically plausible input set for tests and benchmarks: the three
// table files, a race-track phantom map with lungs and a joken.dat, written into
// a fresh temporary directory. Header-only so that it stays out of the engine
// library. Every file can also be had as lines, to be altered before writing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "joken_format.h"
#include "phantom_dimensions.h"

namespace fixtures {

using Lines = std::vector<std::string>;

inline std::string printed(const char* format, double a, double b = 0, double c = 0, double d = 0, double e = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e);
  return buffer;
}

// ICRUSoft.dat: `rows` cross-section rows from 1 keV to 200 keV (log-spaced),
// roughly soft tissue, then 45 scattering-function rows up to x = 15.
inline Lines icruSoftLines(int rows = 20) {
  Lines lines{printed(" %.0f", rows), "  1.000"};
  for (int i = 0; i < rows; ++i) {
    const double keV = std::exp(std::log(1.0) + (std::log(200.0) - std::log(1.0)) * i / (rows - 1));
    const double ratio = 10.0 / keV;
    const double coherent = 0.2 * std::pow(ratio, 1.9);
    const double incoherent = 0.17 * std::pow(keV / 10.0, -0.05) * (1.0 - std::exp(-keV / 3.0));
    const double photoelectric = 4.6 * std::pow(ratio, 3.0);
    lines.push_back(printed("%9.3E%10.3E%10.3E%10.3E", keV / 1000.0, coherent, incoherent, photoelectric));
  }
  for (int i = 0; i < 45; ++i) {
    const double x = 15.0 * i / 44.0;
    const double F = 1.0 - std::exp(-3.0 * x);
    const double S = 1.0 - std::exp(-1.5 * x);
    lines.push_back(printed("%10.3E%12.5E%12.5E", x, F, S));
  }
  return lines;
}

// AirMUtr.dat: energy and mu_tr of air for bins 1..300.
inline Lines airMutrLines() {
  Lines lines;
  for (int bin = 1; bin <= 300; ++bin) {
    const double keV = 0.5 * bin;
    lines.push_back(printed("%9.3E%12.4E", keV / 1000.0, 4.6 * std::pow(10.0 / keV, 3.0) + 0.024));
  }
  return lines;
}

// Mus.dat: energy, three unused coefficients and mu_f (aluminium, 1/cm) in column 3.
inline Lines musLines() {
  Lines lines;
  for (int bin = 1; bin <= 300; ++bin) {
    const double keV = 0.5 * bin;
    const double muF = 70.0 * std::pow(10.0 / keV, 3.0) + 0.45;
    lines.push_back(printed("%10.3E%13.5E%13.5E%13.5E%13.5E", keV / 1000.0, 1.0, muF, 2.0, 3.0));
  }
  return lines;
}

struct PhantomShape {
  const char* file;
  int columns, rows;
  double halfDepth, centreWidth;  // cm
};

inline PhantomShape phantomShape(int phantomCode) {
  const PhantomDimensions& d = phantomDimensions(phantomCode);
  return {d.fileName, d.columns, d.rows, d.halfDepth / 10.0, d.centreColumnWidth / 10.0};
}

// A race-track outline (soft tissue inside, air outside) with two elliptic
// lungs, one line per row, one code per column.
inline Lines phantomLines(int phantomCode) {
  const PhantomShape s = phantomShape(phantomCode);
  const int side = (s.columns - 1) / 2;
  const double halfWidth = side * 0.2 + s.centreWidth / 2;
  Lines lines;
  for (int row = 1; row <= s.rows; ++row) {
    std::string line;
    const double y = (row - 0.5) * 0.2 - s.halfDepth;
    for (int column = 1; column <= s.columns; ++column) {
      double x = 0.0;  // centre of the cell, centred coordinates
      if (column <= side) x = -halfWidth + (column - 0.5) * 0.2;
      if (column > side + 1) x = halfWidth - (s.columns - column + 0.5) * 0.2;
      const double beyond = std::max(0.0, std::fabs(x) - s.centreWidth / 2);
      const bool body = beyond * beyond + y * y < s.halfDepth * s.halfDepth;
      const double lx = (std::fabs(x) - 0.45 * halfWidth) / (0.3 * halfWidth);
      const double ly = y / (0.6 * s.halfDepth);
      const bool lung = lx * lx + ly * ly < 1.0;
      line += !body ? '3' : lung ? '2' : '1';
    }
    lines.push_back(line);
  }
  return lines;
}

struct Conditions {
  int phantomCode = 1;
  double lungDensity = 0.25;
  std::string spectrumName = "sample120kV.csv";
  std::string resultName = "test.dos3";
  double focusDistance = 60.0, beamWidthRotation = 50.0, beamWidthAxial = 2.0;
  double historyCount = 9000;
};

// The lines of a file, without their CR LF ends.
inline Lines splitLines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// joken.dat through the front end's writer: a 3-row filtration profile and a
// smooth spectrum over bins 40..240 (20..120 keV).
inline JokenContents jokenContents(const Conditions& c = {}) {
  JokenContents j;
  j.phantomCode = c.phantomCode;
  j.lungDensity = c.lungDensity;
  j.spectrumName = c.spectrumName;
  j.resultName = c.resultName;
  j.focusDistance = c.focusDistance;
  j.beamWidthRotation = c.beamWidthRotation;
  j.beamWidthAxial = c.beamWidthAxial;
  j.historyCount = c.historyCount;
  j.lastDirection = 2;
  j.distance = {0.0, 10.0, 25.0};
  j.filterPath = {0.3, 0.5, 1.2};
  for (int bin = 40; bin <= 240; ++bin) j.fluence[bin] = std::sin((bin - 40) * 3.14159265 / 200.0) + 0.01;
  return j;
}

inline Lines jokenLines(const Conditions& c = {}) { return splitLines(formatJokenFile(jokenContents(c))); }

inline void writeLines(const std::filesystem::path& path, const Lines& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvek-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The three table files, all four phantom maps and joken.dat in `directory`.
inline void writeInputSet(const std::filesystem::path& directory, const Conditions& c = {}) {
  writeLines(directory / "ICRUSoft.dat", icruSoftLines());
  writeLines(directory / "AirMUtr.dat", airMutrLines());
  writeLines(directory / "Mus.dat", musLines());
  for (int code = 1; code <= 4; ++code) writeLines(directory / phantomShape(code).file, phantomLines(code));
  writeLines(directory / kJokenFileName, jokenLines(c));
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell command run in `dir`: its exit status (-1 when it did not exit)
// and what it wrote to standard output and error.
struct ShellOutcome {
  int status;
  std::string out, err;
};

inline ShellOutcome runInDirectory(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.str() + "' && { " + command + "; } > console.out 2> console.err";
  const int raw = std::system(line.c_str());
  ShellOutcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(dir / "console.out"), readBytes(dir / "console.err")};
  std::filesystem::remove(dir / "console.out");
  std::filesystem::remove(dir / "console.err");
  return o;
}

}  // namespace fixtures
