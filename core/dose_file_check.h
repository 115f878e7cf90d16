#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dose_cube.h"

// Strict reading of a file in the result file's layout (a result, or the
// uncertainty written beside it), for programs that must refuse a damaged
// file instead of showing what could be read.

// Reads the whole file into `text` and its 704,000 values into `cube` (kind
// 0 their sum). Returns "" when the file holds a readable seven-line header
// and exactly 704,000 numbers, each finite as a 4-byte float; otherwise one short phrase saying what
// is wrong, e.g. "ends after 1,000 of 704,000 dose values" or
// "line 9: \"1.2x\" is not a number".
std::string readDoseFileStrictly(const std::filesystem::path& path, std::string& text, DoseCube& cube);

// The same check of a file's bytes already read.
std::string checkDoseTextStrictly(std::string_view text, DoseCube& cube);

// What the values after the seven header lines must be.
struct StrictValues {
  std::size_t count = 0;      // exactly this many, nothing after them
  bool nonNegative = false;   // a standard uncertainty is never below 0
  const char* what = "dose";  // the values' name in a problem, "dose" or "uncertainty"
};

// Reads the values after the header of `text` into `out` (`rules.count`
// places) by the same rules as a result file: "" when all are there, each a
// finite 4-byte float (and not negative when so asked), nothing follows;
// otherwise one short phrase as above.
std::string readValuesStrictly(std::string_view text, double* out, const StrictValues& rules);

// Reads a whole regular file of at most `largest` bytes into `bytes`; "" or
// a short phrase ("no such file", "is not a regular file", "is too large to
// be `kind` (N bytes)", ...). A named pipe is never opened.
std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t largest, std::string_view kind,
                          std::string& bytes);
