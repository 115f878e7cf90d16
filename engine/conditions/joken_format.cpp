#include "joken_format.h"

#include "number_format.h"

using veltaro::formatNumber;
using veltaro::formatPrinted;

std::string formatJokenFile(const JokenContents& c) {
  std::string out;
  auto record = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  record(formatPrinted(c.phantomCode));
  record(formatNumber(c.lungDensity, "0.000"));
  record(c.spectrumName);
  record(c.resultName);
  record(formatNumber(c.focusDistance, "000.0"));
  record(formatNumber(c.beamWidthRotation, "000.0"));
  record(formatNumber(c.beamWidthAxial, "000.0"));
  record(formatNumber(c.historyCount, "0.000E+00"));
  record(formatNumber(c.lastDirection, "000"));
  for (int i = 0; i <= c.lastDirection; ++i)
    record(formatNumber(c.distance[i], "000.0") + formatNumber(c.filterPath[i], "  00.0000"));
  for (int j = 1; j <= kSpectrumBins; ++j)
    record(formatNumber(0.5 * j, "0000.0") + formatNumber(c.fluence[j], "  0.000E+00"));
  return out;
}
