#pragma once
// The units of work of a run: the focus positions of the quarter rotation and,
// within each, the simulated energy bins, each with its fixed number of
// histories. Every run mode walks them through forEachUnit.
#include <cstdint>

#include "run_conditions.h"

inline constexpr int kFocusPositions = 9;  // 5, 15, ..., 85 degrees
inline constexpr int kFirstBin = 10;       // 5 keV: softer bins are never simulated

// Histories of bin `bin` in one focus position: the bin's share of the
// requested count, an equal part for each position, truncated toward zero.
inline int64_t historiesOfBin(const RunConditions& conditions, int bin) {
  if (bin < 1 || bin > kSpectrumBins) return 0;
  const float share = conditions.spectrumWeight[bin] * conditions.historyCount / static_cast<float>(kFocusPositions);
  return share > 0.0f ? static_cast<int64_t>(share) : 0;
}

// Calls visit(bin, histories) for bin kFirstBin..binLimit in that order, bins
// without histories included: the bins of any one focus position, which all
// have the same histories.
template <class Visit>
void forEachBin(const RunConditions& conditions, Visit&& visit) {
  for (int bin = kFirstBin; bin <= conditions.binLimit; ++bin) visit(bin, historiesOfBin(conditions, bin));
}

// Calls visit(part, bin, histories) for part 1..kFocusPositions and, within
// each, its bins as forEachBin gives them (the console shows a progress line
// for bins without histories too).
template <class Visit>
void forEachUnit(const RunConditions& conditions, Visit&& visit) {
  for (int part = 1; part <= kFocusPositions; ++part)
    forEachBin(conditions, [&](int bin, int64_t histories) { visit(part, bin, histories); });
}

// The number of histories a whole run simulates.
inline int64_t historiesOfRun(const RunConditions& conditions) {
  int64_t total = 0;
  forEachUnit(conditions, [&](int, int, int64_t n) { total += n; });
  return total;
}
