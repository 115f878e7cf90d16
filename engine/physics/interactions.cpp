#include "interactions.h"

#include <cmath>

namespace {

// The upper row of the log-log interpolation: the first row i >= 2 whose energy
// exceeds E, or the last row when none does.
int upperCrossSectionRow(const InteractionTables& tables, float energy) {
  const int n = tables.crossSectionRows;
  for (int i = 2; i <= n; ++i)
    if (tables.crossSection[i].energy > energy) return i;
  return n;
}

float logLog(float lnLow, float lnHigh, float f) { return std::exp(lnLow + (lnHigh - lnLow) * f); }

// Log-log interpolation between rows i - 1 and i; `ln(row, column)` gives the
// logarithm of a table entry, column 0 energy, 1 coherent, 2 incoherent, 3
// photoelectric.
template <class Ln>
InteractionData interpolate(int i, float energy, Ln&& ln) {
  const float lnLowEnergy = ln(i - 1, 0);
  const float f = (std::log(energy) - lnLowEnergy) / (ln(i, 0) - lnLowEnergy);
  InteractionData d;
  d.coherent = logLog(ln(i - 1, 1), ln(i, 1), f);
  d.incoherent = logLog(ln(i - 1, 2), ln(i, 2), f);
  d.photoelectric = logLog(ln(i - 1, 3), ln(i, 3), f);
  d.total = d.coherent + d.incoherent + d.photoelectric;
  d.photoThreshold = d.photoelectric / d.total;
  d.coherentThreshold = (d.coherent + d.photoelectric) / d.total;
  return d;
}

float entry(const CrossSectionRow& row, int column) {
  return column == 0 ? row.energy : column == 1 ? row.coherent : column == 2 ? row.incoherent : row.photoelectric;
}

}  // namespace

InteractionData interactionData(const InteractionTables& tables, float energy) {
  return interpolate(upperCrossSectionRow(tables, energy), energy,
                     [&](int row, int column) { return std::log(entry(tables.crossSection[row], column)); });
}

CrossSectionLogs crossSectionLogs(const InteractionTables& tables) {
  CrossSectionLogs logs{};
  for (int i = 1; i <= tables.crossSectionRows && i <= kMaxCrossSectionRows; ++i) {
    logs.energy[i] = std::log(tables.crossSection[i].energy);
    logs.coherent[i] = std::log(tables.crossSection[i].coherent);
    logs.incoherent[i] = std::log(tables.crossSection[i].incoherent);
    logs.photoelectric[i] = std::log(tables.crossSection[i].photoelectric);
  }
  return logs;
}

InteractionData interactionData(const InteractionTables& tables, const CrossSectionLogs& logs, float energy) {
  const float* columns[4] = {logs.energy, logs.coherent, logs.incoherent, logs.photoelectric};
  return interpolate(upperCrossSectionRow(tables, energy), energy,
                     [&](int row, int column) { return columns[column][row]; });
}
