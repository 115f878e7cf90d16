#include "result_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "result_name.h"
#include "result_set.h"
#include "text_io.h"

namespace {

constexpr float kDoseCellVolume = 0.005f;  // cm^3, 0.1 x 0.1 x 0.5 cm

void endLine(std::string& out) { out += "\r\n"; }

}  // namespace

bool normaliseDose(DoseGrid& dose, AirReference& air) {
  air.kerma = air.kerma * 2.0f;
  air.kerma = air.kerma * 4.0f;
  float* value = &dose.value[0][0][0][0];
  constexpr size_t count = sizeof dose.value / sizeof(float);
  if (air.kerma == 0.0f) {
    std::fill(value, value + count, 0.0f);
    return false;
  }
  for (size_t i = 0; i < count; ++i) value[i] = value[i] / air.kerma / kDoseCellVolume;
  return true;
}

bool doseIsFinite(const DoseGrid& dose) {
  const float* value = &dose.value[0][0][0][0];
  constexpr size_t count = sizeof dose.value / sizeof(float);
  return std::all_of(value, value + count, [](float v) { return std::isfinite(v); });
}

namespace {

// The seven header lines that repeat the run conditions.
void appendResultHeader(std::string& out, const RunConditions& c) {
  appendInteger(out, c.phantomCode, kPhantomCodeField.width);
  endLine(out);
  appendFixed(out, c.lungDensity, kLungDensityField.width, kLungDensityField.decimals);
  endLine(out);
  appendName(out, c.spectrumName);
  endLine(out);
  for (float value : {c.focusDistance, c.beamWidthRotation, c.beamWidthAxial}) {
    appendFixed(out, value, kLengthField.width, kLengthField.decimals);
    endLine(out);
  }
  appendExponent(out, c.historyCount, kHistoryCountField.width, kHistoryCountField.decimals);
  endLine(out);
}

// `lines` dose lines of kDoseLateral E9.3 values each, from `values` in file order.
void appendDoseLines(std::string& out, const float* values, int lines) {
  const size_t start = out.size();
  out.resize(start + size_t(lines) * kResultLineBytes);
  char* p = out.data() + start;
  for (int line = 0; line < lines; ++line) {
    for (int ia = 0; ia < kDoseLateral; ++ia) p = writeExponent(p, *values++, kDoseField.width, kDoseField.decimals);
    *p++ = '\r';
    *p++ = '\n';
  }
}

}  // namespace

void formatResultFile(std::string& out, const RunConditions& c, const DoseGrid& dose) {
  out.clear();
  out.reserve(kResultFileBytes);
  appendResultHeader(out, c);
  appendDoseLines(out, &dose.value[0][0][0][0], kResultLines);
}

void formatTotalUncertaintyFile(std::string& out, const RunConditions& c, const float* fileOrderValues) {
  out.clear();
  out.reserve(kTotalUncertaintyFileBytes);
  appendResultHeader(out, c);
  appendDoseLines(out, fileOrderValues, kTotalUncertaintyLines);
}

std::string writeFileAtomically(const std::string& directory, const std::string& name, const std::string& bytes) {
  return writeResultSet(directory, {{name, bytes}}, {}).error;
}

std::string writeResultFile(const RunConditions& conditions, const DoseGrid& dose, const std::string& directory) {
  std::string bytes;
  formatResultFile(bytes, conditions, dose);
  return writeFileAtomically(directory, trimmedName(conditions.resultName), bytes);
}
