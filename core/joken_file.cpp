#include "joken_file.h"

#include <QFile>
#include <QSaveFile>

#include "number_format.h"

namespace veltaro {

std::string formatJoken(short phantomCode, const TakenConditions& c, const std::string& spectrumName,
                        const SpectrumData& spectrum) {
  std::string out;
  auto record = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  record(formatPrinted(phantomCode));
  record(formatNumber(c.lungDensity, "0.000"));
  record(spectrumName);
  record(c.resultName);
  record(formatNumber(c.focusDistance, "000.0"));
  record(formatNumber(c.beamWidthRotation, "000.0"));
  record(formatNumber(c.beamWidthAxial, "000.0"));
  record(formatNumber(c.historyCount, "0.000E+00"));
  record(formatNumber(spectrum.LastDirection, "000"));
  for (int i = 0; i <= spectrum.LastDirection; ++i) {
    // The spectrum file gives the filter path in mm, the engine takes cm.
    record(formatNumber(spectrum.Distance[i], "000.0") + formatNumber(0.1 * spectrum.AlThickness[i], "  00.0000"));
  }
  for (int j = 1; j <= kEnergyBins; ++j) {
    record(formatNumber(0.5 * j, "0000.0") + formatNumber(spectrum.Fluence[0][j], "  0.000E+00"));
  }
  return out;
}

bool writeJokenFile(const QString& path, const std::string& bytes, QString* error) {
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly) &&
                 file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                 file.commit();
  if (written) return true;
  if (error) *error = file.errorString();
  file.cancelWriting();
  QFile::remove(path);
  return false;
}

}  // namespace veltaro
