/*
 * Builds cumulative dose-volume histograms. dvhLevelsUpTo picks evenly spaced levels of a round
 * step. LevelCounter files each dose under the highest level it reaches, then sums those counts
 * from the top into at-least fractions. cumulativeFractions feeds it a plain list of doses, and
 * organDvhs feeds it every organ voxel of the world grid. largestOrganDose and organDoseQuantile
 * walk the same organ voxels through forEachOrganDose, so either result can serve as the maxDose
 * passed to dvhLevelsUpTo.
 */
#include "dose_volume_histogram.h"

#include <algorithm>
#include <cmath>

DvhLevels dvhLevelsUpTo(double maxDose, int intervals) {
  DvhLevels levels;
  intervals = std::max(1, intervals);
  levels.count = intervals + 1;
  // A zero, negative or non-finite maximum falls back to a range of 1, so the logarithm below
  // always gets a positive finite value.
  const double raw = maxDose > 0 && std::isfinite(maxDose) ? maxDose / intervals : 1.0 / intervals;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Takes the first of 1, 2, 5 or 10 times that power of ten that covers raw. For example, maxDose
  // 250 over 100 intervals gives raw 2.5, power 1 and step 5 (levels 0..500), while maxDose 73
  // gives raw 0.73, power 0.1 and step 1. The 1e-12 slack keeps a raw that is only a rounding
  // error above a round size on that size.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-12)) {
      levels.step = m * power;
      break;
    }
  return levels;
}

namespace {

// Counts each dose into the highest level it reaches; returns the cumulative
// fractions over `total` voxels.
struct LevelCounter {
  const DvhLevels& levels;
  std::vector<int64_t> reached;  // voxels whose highest level reached is k
  explicit LevelCounter(const DvhLevels& l) : levels(l), reached(size_t(std::max(l.count, 1)), 0) {}
  bool add(float dose) {
    // A non-finite dose returns false and is not counted. A negative finite dose returns true but
    // reaches no level, because level 0 is 0.
    if (!std::isfinite(dose) || dose < levels.at(0)) return std::isfinite(dose);
    // Guesses the level by division, capping doses above the top at the top level; the two loops
    // then correct a guess that rounding put off. For example, step 5 and dose 12 give floor(2.4)
    // = 2, and 10 <= 12 < 15.
    int k = int(std::min<double>(levels.count - 1, std::floor(dose / levels.step)));
    while (k + 1 < levels.count && dose >= levels.at(k + 1)) ++k;
    while (k > 0 && dose < levels.at(k)) --k;
    ++reached[size_t(k)];
    return true;
  }
  std::vector<double> fractions(int64_t total) const {
    std::vector<double> out(size_t(levels.count), 0.0);
    if (total <= 0) return out;
    int64_t atLeast = 0;
    // Summing from the top down makes out[k] the share of voxels with dose at least level k.
    for (int k = levels.count - 1; k >= 0; --k) {
      atLeast += reached[size_t(k)];
      out[size_t(k)] = double(atLeast) / double(total);
    }
    return out;
  }
};

}  // namespace

std::vector<double> cumulativeFractions(std::span<const float> doses, const DvhLevels& levels) {
  LevelCounter counter(levels);
  for (float d : doses) counter.add(d);
  // Non-finite doses count in the total, so they lower every fraction.
  return counter.fractions(int64_t(doses.size()));
}

std::vector<OrganDvh> organDvhs(const VoxelScene& scene, int component, const DvhLevels& levels) {
  std::vector<OrganDvh> out;
  if (!scene.worldGrid) return out;
  const VoxelGrid& g = *scene.worldGrid;
  // Grid organ codes are 1-based indexes into g.organs; 0 means no organ, hence the organ - 1
  // below.
  std::vector<LevelCounter> counters(g.organs.size(), LevelCounter(levels));
  out.resize(g.organs.size());
  for (size_t o = 0; o < g.organs.size(); ++o) {
    out[o].label = g.organs[o].label;
    out[o].organ = g.organs[o].name;
  }
  const SceneGrid& grid = scene.grid;
  for (int k = 0; k < grid.n[2]; ++k)
    for (int j = 0; j < grid.n[1]; ++j)
      for (int i = 0; i < grid.n[0]; ++i) {
        const std::array<int, 3> voxel{i, j, k};
        const int organ = g.organ[size_t(grid.index(voxel))];
        if (organ == 0) continue;
        OrganDvh& d = out[size_t(organ - 1)];
        ++d.voxels;
        const float dose = scene.doseAt(component, voxel);
        if (counters[size_t(organ - 1)].add(dose)) {
          ++d.voxelsWithDose;
          d.maxDose = std::max(d.maxDose, double(dose));
        }
      }
  for (size_t o = 0; o < out.size(); ++o) out[o].fractionAtLeast = counters[o].fractions(out[o].voxels);
  return out;
}

namespace {

// Calls use(dose) with the finite dose of every world voxel that belongs to
// an organ.
template <class Use>
void forEachOrganDose(const VoxelScene& scene, int component, Use&& use) {
  if (!scene.worldGrid) return;
  const SceneGrid& grid = scene.grid;
  for (int k = 0; k < grid.n[2]; ++k)
    for (int j = 0; j < grid.n[1]; ++j)
      for (int i = 0; i < grid.n[0]; ++i) {
        const std::array<int, 3> voxel{i, j, k};
        if (scene.worldGrid->organ[size_t(grid.index(voxel))] == 0) continue;
        const float dose = scene.doseAt(component, voxel);
        if (std::isfinite(dose)) use(dose);
      }
}

}  // namespace

double largestOrganDose(const VoxelScene& scene, int component) {
  double largest = 0;
  forEachOrganDose(scene, component, [&](float dose) { largest = std::max(largest, double(dose)); });
  return largest;
}

double organDoseQuantile(const VoxelScene& scene, int component, double q) {
  const double largest = largestOrganDose(scene, component);
  if (!(largest > 0)) return 0;
  constexpr int kBins = 20000;
  std::vector<int64_t> counts(kBins, 0);
  int64_t total = 0;
  forEachOrganDose(scene, component, [&](float dose) {
    if (dose < 0) return;
    ++counts[size_t(std::min<double>(kBins - 1, std::floor(dose / largest * kBins)))];
    ++total;
  });
  // Returns the upper edge of the first bin whose running count reaches q of the non-negative
  // doses. For example, with largest 200, q 0.99 and 1000 doses, wanted is 990 and the result is a
  // multiple of 0.01.
  const double wanted = std::clamp(q, 0.0, 1.0) * double(total);
  int64_t below = 0;
  for (int b = 0; b < kBins; ++b) {
    below += counts[size_t(b)];
    if (double(below) >= wanted) return largest * (b + 1) / kBins;
  }
  return largest;
}
