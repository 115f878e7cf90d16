#include "joken_file.h"

#include <system_error>

#include "result_file.h"

namespace veltaro {

std::string formatJoken(short phantomCode, const TakenConditions& c, const std::string& spectrumName,
                        const SpectrumData& spectrum) {
  JokenContents contents;
  contents.phantomCode = phantomCode;
  contents.lungDensity = c.lungDensity;
  contents.spectrumName = spectrumName;
  contents.resultName = c.resultName;
  contents.focusDistance = c.focusDistance;
  contents.beamWidthRotation = c.beamWidthRotation;
  contents.beamWidthAxial = c.beamWidthAxial;
  contents.historyCount = c.historyCount;
  contents.lastDirection = spectrum.LastDirection;
  for (int i = 0; i <= spectrum.LastDirection; ++i) {
    contents.distance[i] = spectrum.Distance[i];
    // The spectrum file gives the filter path in mm, the engine takes cm.
    contents.filterPath[i] = 0.1 * spectrum.AlThickness[i];
  }
  for (int j = 1; j <= kEnergyBins; ++j) contents.fluence[j] = spectrum.Fluence[0][j];
  return formatJokenFile(contents);
}

bool writeJokenFile(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
  const std::string reason = writeFileAtomically(path.parent_path().string(), path.filename().string(), bytes);
  if (reason.empty()) return true;
  if (error) *error = reason;
  std::error_code ignored;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored)))
    std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace veltaro
