#include "conditions.h"

#include <cmath>

#include "leading_number.h"

namespace veltaro {

EntriesProblem takeConditions(const ConditionsEntries& entries, TakenConditions& taken) {
  TakenConditions t;
  t.beamWidthAxial = leadingNumber(entries.beamWidthAxial);
  if (t.beamWidthAxial < 1) return EntriesProblem::InputError;
  t.beamWidthRotation = leadingNumber(entries.beamWidthRotation);
  if (t.beamWidthRotation < 10) return EntriesProblem::InputError;
  t.lungDensity = leadingNumber(entries.lungDensity);
  if (t.lungDensity <= 0) return EntriesProblem::InputError;
  t.focusDistance = leadingNumber(entries.focusDistance);
  t.historyCount = leadingNumber(entries.historyCount);
  // A number beyond the range of a double cannot be written as one.
  for (double v : {t.beamWidthAxial, t.beamWidthRotation, t.lungDensity, t.focusDistance, t.historyCount}) {
    if (!std::isfinite(v)) return EntriesProblem::InputError;
  }
  if (entries.resultName.find_first_not_of(' ') == std::string::npos) return EntriesProblem::ResultNameEmpty;
  if (entries.resultName.find_first_of("/\\") != std::string::npos) return EntriesProblem::ResultNameHasFolder;
  t.resultName = entries.resultName + kResultExtension;
  if (t.resultName.size() > kNameFieldBytes) return EntriesProblem::ResultNameTooLong;
  taken = std::move(t);
  return EntriesProblem::None;
}

std::string resultNameFor(const std::string& spectrumFileName) {
  return spectrumFileName.size() > 4 ? spectrumFileName.substr(0, spectrumFileName.size() - 4) : std::string();
}

}  // namespace veltaro
