#pragma once
// Normalisation of the tallies and the result file: a 7-line header repeating
// the run conditions and 4400 lines of 160 E9.3 dose values, CR LF ended.
#include <cstddef>
#include <string>

#include "dose_grid.h"
#include "result_layout.h"
#include "run_conditions.h"

// Turns the raw tallies into dose relative to the air kerma at the rotation
// centre: the reference is scaled by 8 (the folding of the quarter rotation
// and the +z half beam), every cell divided by it and by the cell volume
// 0.005 cm^3. Returns false, and sets every dose to 0, when the reference is
// 0 (no ray passed the centre), so that no division by zero reaches the file.
bool normaliseDose(DoseGrid& dose, AirReference& air);

// Whether every normalised dose is a finite number.
bool doseIsFinite(const DoseGrid& dose);

// The whole result file as bytes.
void formatResultFile(std::string& out, const RunConditions& conditions, const DoseGrid& dose);

// The companion NAME.sdt3 as bytes: the result's header, then the
// kTotalUncertaintyValues values (file order: iz, iy, ia) in the result's
// number text, one line per (iz, iy).
void formatTotalUncertaintyFile(std::string& out, const RunConditions& conditions, const float* fileOrderValues);

// Writes `bytes` to `directory`/`name` through a temporary file in the same
// directory, flushed to disk and renamed into place only when complete, so
// that a failure never leaves a truncated file nor destroys an older one.
// Returns "" on success, otherwise the reason.
std::string writeFileAtomically(const std::string& directory, const std::string& name, const std::string& bytes);

// Formats and writes the result file named in the conditions.
std::string writeResultFile(const RunConditions& conditions, const DoseGrid& dose, const std::string& directory = ".");
