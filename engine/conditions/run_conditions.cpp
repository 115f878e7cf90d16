#include "run_conditions.h"

#include <cmath>
#include <memory>

#include "input_file.h"
#include "result_name.h"
#include "text_io.h"

namespace {

// Keeps the histories of one bin well inside their 64-bit counter.
constexpr float kMaxHistoryCount = 1e18f;

// The next record: one free-format number that must be positive.
float positiveRecord(InputFile& file, const std::string& what) {
  const float value = file.freeReal(file.nextLine(what), 0, what);
  if (!(value > 0)) file.fail(what + " must be positive");
  return value;
}

// The result is created under this name in the working directory: it must
// name a file there and none of the engine's own.
void checkResultName(InputFile& file, const std::array<char, kNameBytes>& field) {
  const std::string problem = resultNameProblem(trimmedName(field));
  if (!problem.empty()) file.fail(problem);
}

// A profile row as the fixed columns can hold it: positions of 1000 cm or
// more, path lengths of 100 cm or more and negative values take more
// characters than their columns, shift the line and read as other numbers.
void checkProfileRow(InputFile& file, float position, float thickness) {
  if (!(position >= 0.0f && position < kProfilePositionLimit))
    file.fail("the profile position (columns 1-5) must lie in 0 <= x < 1000 cm");
  if (!(thickness >= 0.0f && thickness < kProfileThicknessLimit))
    file.fail("the profile thickness (columns 6-14) must lie in 0 <= t < 100 cm");
}

}  // namespace

std::string trimmedName(const std::array<char, kNameBytes>& name) {
  std::string text(name.data(), name.size());
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void deriveBeamQuantities(RunConditions& c) {
  const int32_t m = c.profileLastIndex;
  c.profilePosition[0] = 0.0f;
  c.profileThickness[0] = 0.0f;
  c.profilePosition[m + 2] = c.profilePosition[m + 1] + 5.0f;
  c.profileThickness[m + 2] = c.profileThickness[m + 1];

  normaliseSpectrum(c);
  deriveBeamGeometry(c);
}

void normaliseSpectrum(RunConditions& c) {
  int bin = kSpectrumBins;
  while (bin > 0 && c.spectrumWeight[bin] <= 0.0f) --bin;
  c.binLimit = bin + 1;

  float sum = 0.0f;
  for (int i = 1; i <= kSpectrumBins; ++i) sum += c.spectrumWeight[i];
  if (std::isinf(sum)) {
    // Weights near the top of the float range overflow a float sum; a double
    // holds the sum of 300 of them, and each share is a float again.
    double wideSum = 0.0;
    for (int i = 1; i <= kSpectrumBins; ++i) wideSum += c.spectrumWeight[i];
    for (int i = 1; i <= kSpectrumBins; ++i) c.spectrumWeight[i] = static_cast<float>(c.spectrumWeight[i] / wideSum);
  } else if (sum > 0.0f) {
    for (int i = 1; i <= kSpectrumBins; ++i) c.spectrumWeight[i] /= sum;
  }
}

void deriveBeamGeometry(RunConditions& c) {
  c.halfWidthRotation = 0.5f * c.beamWidthRotation;
  c.halfWidthAxial = 0.5f * c.beamWidthAxial;
  c.fanAngle = std::atan(c.halfWidthRotation / c.focusDistance) * 2.0f;
  c.coneHalfAngle = std::atan(c.halfWidthAxial / c.focusDistance);
  const double u = c.halfWidthRotation, v = c.halfWidthAxial, d = c.focusDistance;
  const double k = v / d;
  c.rectangleHalfFanSine = u / std::sqrt(u * u + d * d);
  c.rectangleSlope = k;
  c.rectangleBound = std::sqrt(1.0 + k * k * (d * d / (u * u + d * d)));
}

namespace {

void readConditions(InputFile& file, RunConditions& c) {
  c.phantomCode = file.freeInteger(file.nextLine("the phantom code"), 0, "the phantom code");
  if (c.phantomCode < 1 || c.phantomCode > 4)
    file.fail("the phantom code is " + std::to_string(c.phantomCode) + "; it must lie in 1..4");
  c.lungDensity = positiveRecord(file, "the lung density");
  c.spectrumName = readNameField(file.nextLine("the spectrum name"));
  c.resultName = readNameField(file.nextLine("the result file name"));
  checkResultName(file, c.resultName);
  c.focusDistance = positiveRecord(file, "the focus distance");
  c.beamWidthRotation = positiveRecord(file, "the beam width in the rotation direction");
  c.beamWidthAxial = positiveRecord(file, "the beam width along the body axis");
  c.historyCount = file.freeReal(file.nextLine("the history count"), 0, "the history count");
  if (!(c.historyCount >= 0 && c.historyCount <= kMaxHistoryCount)) file.fail("the history count must lie in 0..1E+18");

  c.profileLastIndex = file.freeInteger(file.nextLine("the last profile index"), 0, "the last profile index");
  if (c.profileLastIndex < 0 || c.profileLastIndex > kMaxProfileLastIndex)
    file.fail("the last profile index is " + std::to_string(c.profileLastIndex) + "; it must lie in 0.." +
              std::to_string(kMaxProfileLastIndex));
  for (int j = 1; j <= c.profileLastIndex + 1; ++j) {
    const std::string_view line = file.nextLine("filtration profile row " + std::to_string(j));
    c.profilePosition[j] = file.realField(line, 1, 5, 1, BlankField::IsZero, "the profile position");
    c.profileThickness[j] = file.realField(line, 6, 9, 4, BlankField::IsZero, "the profile thickness");
    checkProfileRow(file, c.profilePosition[j], c.profileThickness[j]);
  }

  bool anyPositive = false;
  for (int bin = 1; bin <= kSpectrumBins; ++bin) {
    const std::string_view line = file.nextLine("the spectrum line of bin " + std::to_string(bin));
    file.freeReal(line, 0, "the energy");
    const float weight = file.freeReal(line, 1, "the spectrum weight");
    if (weight < 0.0f) file.fail("the spectrum weight is negative");
    anyPositive = anyPositive || weight > 0.0f;
    c.spectrumWeight[bin] = weight;
  }
  if (!anyPositive) file.fail("the spectrum has no positive weight");

  deriveBeamQuantities(c);
}

}  // namespace

void readRunConditions(RunConditions& c, const std::string& path) {
  InputFile file(path);
  readConditions(file, c);
}

void readRunConditionsText(RunConditions& c, std::string_view text, const std::string& name) {
  InputFile file(name, text);
  readConditions(file, c);
}

std::string conditionsProblem(std::string_view text, const std::string& name) {
  auto conditions = std::make_unique<RunConditions>();
  try {
    readRunConditionsText(*conditions, text, name);
  } catch (const InputError& error) {
    return error.what();
  }
  return "";
}
