#include "fluence_table.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "input_error.h"

namespace {

void share(BinWeights& weights, double kev, double fluence) {
  // Grid energies 0.5 i <= kev <= 0.5 (i + 1).
  const double position = kev / 0.5;
  int low = static_cast<int>(std::floor(position));
  if (low >= kSpectrumBins) low = kSpectrumBins - 1;
  const double upper = position - low;  // share of bin low + 1
  weights[static_cast<size_t>(low)] += fluence * (1.0 - upper);
  weights[static_cast<size_t>(low + 1)] += fluence * upper;
}

// The fields of a row: two numbers, or nothing when it is not such a row.
bool twoNumbers(std::string_view line, double& energy, double& fluence) {
  std::string text(line);
  for (char& c : text)
    if (c == ',' || c == '\t' || c == ';') c = ' ';
  std::istringstream in(text);
  std::string first, second, extra;
  if (!(in >> first >> second) || (in >> extra)) return false;
  auto number = [](const std::string& s, double& value) {
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0';
  };
  return number(first, energy) && number(second, fluence);
}

}  // namespace

BinWeights binWeightsOfEnergy(double kev) {
  BinWeights weights{};
  share(weights, kev, 1.0);
  return weights;
}

std::vector<SpectrumRow> spectrumTableRows(const std::string& file, std::string_view text) {
  std::vector<SpectrumRow> rows;
  bool anyPositive = false, firstRow = true;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    double energy = 0, fluence = 0;
    if (!twoNumbers(line, energy, fluence)) {
      if (firstRow) {  // a header such as "energy_keV,relative_fluence"
        firstRow = false;
        continue;
      }
      throw InputError(file, lineNumber, "a row must hold two numbers, the energy in keV and the relative fluence");
    }
    firstRow = false;
    if (!(energy >= kLowestBeamEnergy && energy <= kHighestBeamEnergy))
      throw InputError(file, lineNumber, "the energy must lie from 5 to 150 keV, the range of the interaction tables");
    if (!std::isfinite(fluence) || fluence < 0)
      throw InputError(file, lineNumber, "the relative fluence must be a number from 0 up");
    rows.push_back({energy, fluence});
    anyPositive = anyPositive || fluence > 0;
  }
  if (!anyPositive) throw InputError(file, 0, "the table holds no positive fluence");
  return rows;
}

BinWeights binWeightsOfTable(const std::string& file, std::string_view text) {
  BinWeights weights{};
  for (const SpectrumRow& row : spectrumTableRows(file, text)) share(weights, row.energy, row.fluence);
  for (const double w : weights)
    if (!std::isfinite(w)) throw InputError(file, 0, "the relative fluences are too large to add up; scale them down");
  return weights;
}

void applyBinWeights(RunConditions& conditions, const BinWeights& weights) {
  // Relative to the largest, so that every weight is a float far from its limits.
  double largest = 0;
  for (int i = 1; i <= kSpectrumBins; ++i) largest = std::max(largest, weights[static_cast<size_t>(i)]);
  for (int i = 1; i <= kSpectrumBins; ++i)
    conditions.spectrumWeight[i] = static_cast<float>(weights[static_cast<size_t>(i)] / largest);
  normaliseSpectrum(conditions);
}
