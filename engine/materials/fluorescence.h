#pragma once
// The fluorescence photons a material's photoabsorptions leave behind, for
// transport: the lines of its elements at or above a lowest energy (below it
// the photon would end where it starts, so its energy stays in the
// absorption's deposit), with the chance per photoabsorption that each is
// emitted, over 0.5 keV energy cells. In soft tissue, bone and PMMA no line
// reaches 5 keV and the table is empty; iodine's K lines (28 to 33 keV) are
// the ones that matter in a patient.
//
// One photon at most per absorption: a K line, or where no K line is
// emitted an L line (the L lines of the elements up to iodine lie below
// 5 keV, so the case of both from one absorption does not arise in them).
#include <cstdint>
#include <vector>

#include "materials.h"
#include "interaction_tables.h"

struct FluorescenceLines {
  std::vector<float> energy;     // keV, per line
  std::vector<float> threshold;  // keV: the absorption edge the line needs
  // Per energy cell k ([0.5 k, 0.5 (k + 1)] keV, k = 0..kSpectrumBins) and
  // line, the chance that a photoabsorption in the material emits the line,
  // [k * lines + line], taken at the cell's middle (or just above the edge
  // where the edge falls within the cell).
  std::vector<float> chance;
  bool empty() const { return energy.empty(); }
  size_t lines() const { return energy.size(); }
};

// The lines of `material` of at least `lowestKev`, from the cross-section
// library's line production cross sections (with the cascade from K to L
// vacancies) over the material's photoabsorption cross section.
FluorescenceLines fluorescenceLinesOf(const Material& material, double lowestKev);

// The line a photoabsorption at `energy` emits, given a uniform draw `r` in
// [0, 1): its energy, or 0 for none.
inline float fluorescenceLine(const FluorescenceLines& f, float energy, float r) {
  int k = static_cast<int>(energy * 2.0f);
  if (k > kSpectrumBins) k = kSpectrumBins;
  const size_t n = f.lines();
  const float* chance = f.chance.data() + static_cast<size_t>(k) * n;
  float sum = 0;
  for (size_t l = 0; l < n; ++l) {
    if (!(energy > f.threshold[l])) continue;
    sum += chance[l];
    if (r < sum) return f.energy[l];
  }
  return 0.0f;
}

// The mean energy the lines carry away per photoabsorption at `energy`, keV.
inline float fluorescenceEscape(const FluorescenceLines& f, float energy) {
  int k = static_cast<int>(energy * 2.0f);
  if (k > kSpectrumBins) k = kSpectrumBins;
  const size_t n = f.lines();
  float sum = 0;
  for (size_t l = 0; l < n; ++l)
    if (energy > f.threshold[l]) sum += f.chance[static_cast<size_t>(k) * n + l] * f.energy[l];
  return sum;
}
