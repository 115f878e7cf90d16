#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "result_reader.h"

// Test helper: a result file as the engine writes it (the engine's own field
// writers and layout), with doses chosen by the test.

// Dose of kind 1 (primary) or 2 (scattered) at column, slab, row (1-based).
using DoseFunction = std::function<double(int kind, int column, int slab, int row)>;

// One dose field, "E9.3": blank, ".ddd", "E", sign, two exponent digits; zero
// is " .000E+00".
std::string fortranE93(double value);

std::string resultFileText(const ResultHeader& header, const DoseFunction& dose);

// NAME.sdt3: the header, then one line per (slab, row) of the total's
// uncertainty at column, slab, row (1-based).
using CellFunction = std::function<double(int column, int slab, int row)>;
std::string totalUncertaintyText(const ResultHeader& header, const CellFunction& sd);

// A version-2 run record naming the SHA-256 of the given files of a set by
// role ("result", "sd", "sd_total"), with `members` (JSON members, each
// followed by a comma, e.g. R"("seed": 3,)") added at its start.
struct RecordFile {
  std::string role;
  std::string name;
  std::string bytes;
};
std::string setRecordText(const std::vector<RecordFile>& files, const std::string& members = "");

ResultHeader adultHeader();

void writeTextFile(const std::filesystem::path& path, const std::string& text);
