#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "result_reader.h"

// Test helper: a result file as the engine writes it (the engine's own field
// writers and layout), with doses chosen by the test.

// Dose of kind 1 (primary) or 2 (scattered) at column, slab, row (1-based).
using DoseFunction = std::function<double(int kind, int column, int slab, int row)>;

// One dose field, "E9.3": blank, ".ddd", "E", sign, two exponent digits; zero
// is " .000E+00".
std::string fortranE93(double value);

std::string resultFileText(const ResultHeader& header, const DoseFunction& dose);

ResultHeader adultHeader();

void writeTextFile(const std::filesystem::path& path, const std::string& text);
