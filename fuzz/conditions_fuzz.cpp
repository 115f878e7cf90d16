// The engine's reading of joken.dat: conditions it accepts are ones a run can
// use, and the free-format numbers are strtof's reading of their first token.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expect.h"
#include "input_error.h"
#include "result_name.h"
#include "run_conditions.h"

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The first blank- or comma-separated token of a line.
std::string_view firstToken(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
  size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
  return line.substr(i, end - i);
}

void compareFree(std::string_view line, float value, const char* what) {
  const std::string_view token = firstToken(line);
  if (token.empty() || expect::plainNumberLength(token) != token.size()) return;
  const expect::DecimalF d = expect::strtofOf(token);
  if (!d.outOfRange)
    expect::check(value == d.value, std::string(what) + " differs from strtof: " + expect::shown(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto c = std::make_unique<RunConditions>();
  std::string problem;
  try {
    readRunConditionsText(*c, text);
  } catch (const InputError& error) {
    problem = error.what();
    expect::check(problem.rfind("joken.dat", 0) == 0, "a refusal that does not name the file");
  }
  expect::check(conditionsProblem(text) == problem, "the front end's check and the engine's reading disagree");
  if (!problem.empty()) return 0;

  expect::check(c->phantomCode >= 1 && c->phantomCode <= 4, "phantom code out of 1..4");
  for (float v : {c->lungDensity, c->focusDistance, c->beamWidthRotation, c->beamWidthAxial})
    expect::check(std::isfinite(v) && v > 0, "a density, distance or width that is not positive");
  expect::check(c->historyCount >= 0 && c->historyCount <= 1e18f, "history count out of range");
  expect::check(resultNameProblem(trimmedName(c->resultName)).empty(), "an unusable result name accepted");
  for (int j = 1; j <= c->profileLastIndex + 1; ++j)
    expect::check(c->profilePosition[j] >= 0 && c->profilePosition[j] < 1000 && c->profileThickness[j] >= 0 &&
                      c->profileThickness[j] < 100,
                  "a profile row outside its columns' range");
  double sum = 0;
  for (int bin = 1; bin <= kSpectrumBins; ++bin) {
    expect::check(std::isfinite(c->spectrumWeight[bin]) && c->spectrumWeight[bin] >= 0,
                  "a weight not finite or negative");
    sum += c->spectrumWeight[bin];
  }
  expect::check(std::fabs(sum - 1.0) < 1e-3, "the weights do not sum to 1");
  expect::check(c->binLimit >= 2 && c->binLimit <= 301 && c->spectrumWeight[c->binLimit - 1] > 0, "binLimit");
  for (int bin = c->binLimit; bin <= kSpectrumBins; ++bin)
    expect::check(c->spectrumWeight[bin] == 0, "weight above binLimit");
  expect::check(std::isfinite(c->fanAngle) && std::isfinite(c->coneHalfAngle), "beam angles not finite");

  const auto lines = linesOf(text);
  compareFree(lines[1], c->lungDensity, "the lung density");
  compareFree(lines[4], c->focusDistance, "the focus distance");
  compareFree(lines[7], c->historyCount, "the history count");
  return 0;
}
