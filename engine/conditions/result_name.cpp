#include "result_name.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "interaction_tables.h"
#include "engine_files.h"
#include "phantom_dimensions.h"

namespace {

// Whether a name holds "/" or "\\" as a character of its own. Names may come
// in cp932, where 0x5C is also the second byte of many Japanese characters
// (for example 0x95 0x5C); such a byte is part of its character, not a
// separator. "/" (0x2F) is never a second byte.
bool hasDirectorySeparator(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '/' || byte == '\\') return true;
    const bool leadByte = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (leadByte && i + 1 < name.size() && name[i + 1] != '/') ++i;
  }
  return false;
}

bool equalIgnoringCase(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool isEngineFileName(const std::string& name) {
  // Compared without regard to case: on a file system that ignores case,
  // "JOKEN.DAT" is the conditions file too.
  static constexpr std::array<const char*, 10> kEngineFiles = {kJokenFileName,
                                                               kCrossSectionFile,
                                                               kAirTransferFile,
                                                               kFilterFile,
                                                               kPhantomDimensions[0].fileName,
                                                               kPhantomDimensions[1].fileName,
                                                               kPhantomDimensions[2].fileName,
                                                               kPhantomDimensions[3].fileName,
                                                               "Morvek",
                                                               "Morvek.exe"};
  return std::any_of(kEngineFiles.begin(), kEngineFiles.end(),
                     [&](const char* file) { return equalIgnoringCase(name, file); });
}

std::string temporaryResultName(const std::string& name, long processId) {
  return "." + name + ".part" + std::to_string(processId);
}

std::string resultNameProblem(const std::string& name) {
  if (name.empty()) return "the result file name is empty";
  if (hasDirectorySeparator(name)) return "the result file name \"" + name + "\" contains a directory separator";
  if (name.find('\0') != std::string::npos) return "the result file name contains a NUL byte";
  if (name == "." || name == "..") return "the result file name \"" + name + "\" names a directory";
  // Hidden names are the engine's temporaries; a result among them could be
  // taken for one left by a killed run and removed.
  if (name.front() == '.')
    return "the result file name \"" + name +
           "\" begins with a dot; such names are kept for the engine's temporary files";
  if (isEngineFileName(name))
    return "the result file name \"" + name + "\" is one of the engine's own files, which the result would replace";
  return "";
}
