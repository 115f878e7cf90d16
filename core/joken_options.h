#pragma once
// The command line of veltaro-joken, read without touching any file, so that
// every accepted and refused form can be tested on its own.
#include <filesystem>
#include <string>
#include <vector>

#include "conditions.h"

namespace veltaro {

// Printed under the one-line problem when a command line is refused.
extern const char* const kJokenUsage;

struct JokenCommandLine {
  enum class Outcome {
    Run,      // the fields below are what to write
    Help,     // `text` is the help to print
    Refused,  // `text` names the problem in one line; nothing is to be written
  };
  Outcome outcome = Outcome::Refused;
  std::string text;
  std::filesystem::path spectrumPath;
  // The window's entry texts: defaults, replaced by the options given. The
  // numbers stay texts here; the leading-number rule of the window reads
  // them later, so the tool accepts exactly what the window accepts.
  ConditionsEntries entries;
  short phantom = 1;  // 1 adult, 2 10-year-old, 3 5-year-old, 4 1-year-old
};

// `arguments` are those after the program name. Options may stand before or
// after the spectrum file; a repeated option takes its last value, as typing
// into an entry box again does.
JokenCommandLine parseJokenCommandLine(const std::vector<std::string>& arguments);

}  // namespace veltaro
