#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dose_cube.h"
#include "result_layout.h"

// The seven header lines of a result file: the run's conditions as the
// engine echoed them.
struct ResultHeader {
    int phantomCode = 0;           // 1 adult, 2 10-year-old, 3 5-year-old, other 1-year-old
    double lungDensity = 0.0;      // g/cm3
    std::string spectrumLine;      // third line exactly as written, trailing blanks kept
    double focusDistance = 0.0;    // focus to rotation centre, cm
    double beamWidthRotation = 0.0;  // at the rotation centre, rotation direction, cm
    double beamWidthAxial = 0.0;     // at the rotation centre, body axis, cm
    double historyCount = 0.0;     // photon histories
};

// Reads the header from the start of a result file's text. Fails when a
// numeric line holds no number at its start or a line is missing.
std::optional<ResultHeader> parseResultHeader(std::string_view text);

// Reads only as much of the file as the header needs. Fails when the file
// cannot be opened or its header cannot be read.
std::optional<ResultHeader> readResultHeader(const std::filesystem::path& path);

// Reads up to `count` blank- or line-separated numbers from `text` into
// `out`, in order, stopping at the end of the text or at the first word that
// is not a number. Returns how many were stored; nothing beyond them is
// written.
std::size_t parseDoseValues(std::string_view text, double* out, std::size_t count);

// The position just after the first `lines` line ends of `text` (its end
// when it has fewer).
std::size_t skipLines(std::string_view text, int lines);

// Dose lines of the file (after the header): primary then scattered, each
// slab by slab, row by row, kDoseLateral columns a line.
constexpr int resultHeaderLines = kResultHeaderLines;

// Replaces the cube by the doses of a result file held in memory: kinds 1
// and 2 from the file, cells that could not be read set to 0 (never left
// from an earlier file), kind 0 their sum. Returns how many of the 704,000
// values were read.
std::size_t loadDoseCube(std::string_view fileText, DoseCube& cube);

// The same for a file on disk, read in one go. A file that cannot be opened
// reads as no values at all.
std::size_t loadResultFile(const std::filesystem::path& path, DoseCube& cube);
