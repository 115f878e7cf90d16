#include "fluorescence.h"

#include <algorithm>

#include "xraylib_call.h"

namespace {

// The shell whose vacancy a line fills, by the library's line numbering:
// K lines -1..-29, L1 -30..-58, L2 -59..-85, L3 -86..-117; 0 for the M
// lines and beyond (all below 5 keV up to uranium) and for the two unresolved
// K-O and K-P entries, which the resolved ones already hold.
int shellOfLine(int line) {
  if (line == KO_LINE || line == KP_LINE) return -1;
  if (line >= KP5_LINE) return K_SHELL;
  if (line > L2L3_LINE) return L1_SHELL;
  if (line > L3M1_LINE) return L2_SHELL;
  if (line >= M1N1_LINE + 1) return L3_SHELL;
  return -1;
}

// The production cross section of a line, 0 where the library has none at
// this energy (below its edge, or no data).
double production(int Z, int line, double energy) {
  xrl_error* error = nullptr;
  const double cs = CS_FluorLine_Kissel_Cascade(Z, line, energy, &error);
  if (error != nullptr) {
    xrl_error_free(error);
    return 0;
  }
  return cs > 0 ? cs : 0;
}

}  // namespace

FluorescenceLines fluorescenceLinesOf(const Material& material, double lowestKev) {
  struct Line {
    int Z, line;
    float energy, threshold;
    double massFraction;  // of the line's element in the material
  };
  std::vector<Line> found;
  for (const ElementShare& e : material.elements) {
    if (e.massFraction <= 0) continue;
    for (int line = -1; line >= M1N1_LINE + 1; --line) {
      const int shell = shellOfLine(line);
      if (shell < 0) continue;
      xrl_error* error = nullptr;
      const double energy = LineEnergy(e.Z, line, &error);
      if (error != nullptr) {
        xrl_error_free(error);
        continue;
      }
      if (!(energy >= lowestKev)) continue;
      const double edge = xraylibCall("EdgeEnergy", EdgeEnergy, e.Z, shell);
      // A line the library never produces within the bins' range is left out.
      if (!(edge < 0.5 * kSpectrumBins) || production(e.Z, line, 0.5 * kSpectrumBins) <= 0) continue;
      found.push_back({e.Z, line, static_cast<float>(energy), static_cast<float>(edge), e.massFraction});
    }
  }
  FluorescenceLines f;
  if (found.empty()) return f;
  for (const Line& l : found) f.energy.push_back(l.energy), f.threshold.push_back(l.threshold);
  const size_t n = found.size();
  f.chance.assign(static_cast<size_t>(kSpectrumBins + 1) * n, 0.0f);
  for (int k = 0; k <= kSpectrumBins; ++k) {
    const double low = 0.5 * k, high = 0.5 * (k + 1);
    for (size_t i = 0; i < n; ++i) {
      const Line& l = found[i];
      if (!(high > l.threshold)) continue;
      // The cell's middle, or just above the edge when the edge lies in it.
      const double at = std::max(0.5 * (low + high), double(l.threshold) * (1 + 1e-6));
      const double photo = photoelectricMassCoefficient(material, at);
      if (!(photo > 0)) continue;
      f.chance[static_cast<size_t>(k) * n + i] = static_cast<float>(l.massFraction * production(l.Z, l.line, at) / photo);
    }
  }
  return f;
}
