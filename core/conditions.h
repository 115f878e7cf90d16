#pragma once
// The run conditions as the operator enters them, their defaults, and the
// check made before they are written.
#include <string>

#include "result_layout.h"

namespace veltaro {

// The texts of the conditions window's entry boxes; names in the locale's
// narrow encoding (UTF-8 here).
struct ConditionsEntries {
  std::string focusDistance = "60";        // cm
  std::string beamWidthRotation = "40";    // cm, at the rotation centre
  std::string beamWidthAxial = "5";        // cm, at the rotation centre
  std::string lungDensity = "0.25";        // g/cm^3
  std::string historyCount = "100000000";  // photon histories
  std::string resultName;                  // typed, without ".dos3"
};

// The conditions taken from the entries by the leading-number rule.
struct TakenConditions {
  double focusDistance = 0;      // cm
  double beamWidthRotation = 0;  // cm
  double beamWidthAxial = 0;     // cm
  double lungDensity = 0;        // g/cm^3
  double historyCount = 0;       // histories
  std::string resultName;        // with ".dos3"
};

enum class EntriesProblem {
  None,
  InputError,           // a width or the density out of range, or a number too large
  ResultNameTooLong,    // would not fit the engine's 30-byte name field with ".dos3"
  ResultNameHasFolder,  // a path separator would put the result outside the working directory
  ResultNameEmpty       // nothing typed: the result would be the hidden file ".dos3"
};

constexpr const char* kResultExtension = ".dos3";
// The engine reads the result name from a 30-byte field.
constexpr size_t kNameFieldBytes = kNameBytes;

// Checks, in this order: body-axis width >= 1 cm, rotation width >= 10 cm,
// lung density > 0, every number finite; then the result name.
EntriesProblem takeConditions(const ConditionsEntries& entries, TakenConditions& taken);

// The result name proposed for a spectrum file: its name without the last
// four characters (the ".csv").
std::string resultNameFor(const std::string& spectrumFileName);

}  // namespace veltaro
