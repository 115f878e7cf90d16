#pragma once
// Two loaded runs side by side: how their random numbers relate, and the
// colour of each cell of the ratio map other / run of total dose. Used by
// the report's comparison page and the viewer's comparison window alike.
#include "ratio.h"
#include "run_data.h"

RunPairing pairingOfRuns(const RunData& run, const RunData& other);

// The cell (column, slab, row) of the ratio map of total dose. Without
// `noiseTest` no cell is greyed as within noise (a run compared with itself:
// every ratio is exactly 1).
Rgb ratioMapColour(const RunData& run, const RunData& other, int column, int slab, int row, bool noiseTest);

// The regions' total-dose ratios other / run, in kRegionNames' order.
std::array<std::optional<Ratio>, kRegionCount> regionRatios(const RunData& run, const RunData& other,
                                                            RunPairing pairing);
