#pragma once
// joken.dat from the operator's side: the conditions window's values put into
// the file's layout (engine/conditions/joken_format.h), and writing it.
#include <filesystem>
#include <string>

#include "conditions.h"
#include "halvit_file.h"
#include "joken_format.h"

namespace veltaro {

// The whole file. Names are passed through as bytes (locale encoding).
std::string formatJoken(short phantomCode, const TakenConditions& conditions, const std::string& spectrumName,
                        const SpectrumData& spectrum);

// Writes the bytes to `path` through a temporary file in the same folder,
// which replaces the old file only when everything was written; so the engine
// never finds half a file. On failure the temporary file and any previous file
// at `path` (conditions the operator no longer wants) are removed, and false
// is returned with the reason in `error`.
bool writeJokenFile(const std::filesystem::path& path, const std::string& bytes, std::string* error = nullptr);

}  // namespace veltaro
