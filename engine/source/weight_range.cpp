#include "weight_range.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "input_error.h"
#include "phantom.h"

namespace {

// Kept well below the float maximum (3.4E+38), so that the normalised dose,
// the tally divided by the in-air reference and the cell volume, fits too.
constexpr double kLargestTally = 1e30;
constexpr double kHighestEnergy = 150.0;  // keV, bin 300

// The filtration path length at lateral offset u, interpolated as the
// source does (row 0 is (0, 0), the last row continues flat).
double pathAt(const RunConditions& c, double u) {
  const float* dist = c.profilePosition;
  const float* path = c.profileThickness;
  const int last = c.profileLastIndex + 2;
  for (int j = 1; j <= last; ++j) {
    if (dist[j] >= u) {
      const double span = double(dist[j]) - dist[j - 1];
      return span != 0.0 ? path[j - 1] + (double(path[j]) - path[j - 1]) * (u - dist[j - 1]) / span : path[j];
    }
  }
  return path[last];
}

}  // namespace

std::string weightRangeProblem(const RunConditions& c, const InteractionTables& tables) {
  if (!(c.historyCount >= 1.0f)) return "";
  // The path is linear between profile rows, so its thinnest point over the
  // offsets the beam reaches (0 .. half the beam width) is a row or an end.
  const double reach = c.halfWidthRotation;
  double thinnest = pathAt(c, 0.0);
  double where = 0.0;
  auto consider = [&](double u) {
    const double length = pathAt(c, u);
    if (length < thinnest) {
      thinnest = length;
      where = u;
    }
  };
  for (int j = 0; j <= c.profileLastIndex + 2; ++j)
    if (c.profilePosition[j] <= reach) consider(c.profilePosition[j]);
  consider(reach);

  // What the histories of all simulated bins could add to one tally: each
  // history brings its weight, and a deposit is at most E w / density, an
  // in-air tally mu_tr w E. Summed in double, where the weights still fit.
  double weightSum = 0.0;
  double largestExponent = 0.0;
  int largestBin = 0;
  double largestMuTr = 0.0;
  for (int bin = 10; bin < c.binLimit && bin <= kSpectrumBins; ++bin) {
    if (!(c.spectrumWeight[bin] > 0.0f)) continue;
    const double exponent = -(thinnest - c.profileThickness[1]) * tables.filterAttenuation[bin];
    weightSum += double(c.spectrumWeight[bin]) * c.historyCount * std::exp(exponent);
    if (largestBin == 0 || exponent > largestExponent) {
      largestExponent = exponent;
      largestBin = bin;
    }
    largestMuTr = std::max(largestMuTr, double(tables.airEnergyTransfer[bin]));
  }
  if (largestBin == 0) return "";
  const double perUnitWeight =
      kHighestEnergy * std::max({1.0 / std::min(1.0, double(c.lungDensity)), largestMuTr, 1.0});
  if (weightSum * perUnitWeight <= kLargestTally) return "";

  char text[512];
  if (largestExponent > 0.0) {
    std::snprintf(text, sizeof text,
                  "the filtration path is %.4g cm at %.4g cm from the centre, %.4g cm less than on the central ray; "
                  "a ray there has the weight exp(%.4g) at %.1f keV, and the dose tallies of %.4g histories would "
                  "leave the range of a 4-byte number",
                  thinnest, where, double(c.profileThickness[1]) - thinnest, largestExponent, 0.5 * largestBin,
                  double(c.historyCount));
  } else {
    std::snprintf(text, sizeof text,
                  "with %.4g histories and a lung density of %.4g g/cm^3 the dose tallies would leave the range "
                  "of a 4-byte number",
                  double(c.historyCount), double(c.lungDensity));
  }
  return text;
}

std::string weightRangeProblemIn(std::string_view jokenText, const std::string& directory) {
  auto conditions = std::make_unique<RunConditions>();
  auto tables = std::make_unique<InteractionTables>();
  try {
    readRunConditionsText(*conditions, jokenText);
    loadInteractionData(*tables, directory);
  } catch (const InputError&) {
    return "";
  }
  const std::string problem = weightRangeProblem(*conditions, *tables);
  return problem.empty() ? problem : InputError("joken.dat", 0, problem).what();
}
