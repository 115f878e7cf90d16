#pragma once

#include <filesystem>
#include <string>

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
