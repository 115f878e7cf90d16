#pragma once
// The run-conditions file joken.dat, the only channel from the front end to
// the engine: its bytes, and writing it.
//
// Records, each ended by CR LF: phantom code (" 1 "), lung density "0.000",
// spectrum file name, result name, focus distance "000.0", the two beam widths
// "000.0", history count "0.000E+00", last direction "000", one line per
// direction (distance "000.0" directly followed by the filter path in cm,
// 0.1 x mm, "  00.0000"), and 300 lines of the centre spectrum (0.5 j keV
// "0000.0" directly followed by the fluence "  0.000E+00").
#include <QString>
#include <string>

#include "conditions.h"
#include "halvit_file.h"

namespace veltaro {

constexpr const char* kJokenFileName = "joken.dat";

// The whole file. Names are passed through as bytes (locale encoding).
std::string formatJoken(short phantomCode, const TakenConditions& conditions, const std::string& spectrumName,
                        const SpectrumData& spectrum);

// Writes the bytes to `path` through a temporary file in the same folder,
// which replaces the old file only when everything was written; so the engine
// never finds half a file. On failure the temporary file and any previous file
// at `path` (conditions the operator no longer wants) are removed, and false
// is returned with the reason in `error`.
bool writeJokenFile(const QString& path, const std::string& bytes, QString* error = nullptr);

}  // namespace veltaro
