#pragma once
// Tallies of the parallel mode. Every stratum (focus position, energy bin) has
// a fixed number of histories; each is split over kBatches batches, so every
// batch holds a share of every stratum and the batch totals are independent and
// (up to one history per stratum) identically distributed. A batch is scored
// into a private grid, then its totals are quantised to 64-bit fixed point and
// added into integer sums of the batch totals, their squares and their products
// with the batch's in-air reference. Integer sums do not depend on the order of
// addition, so the same seed gives the same bits on any number of threads and
// processes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dose_grid.h"
#include "regions.h"

inline constexpr int kBatches = 64;

// Histories that batch `batch` (0..kBatches-1) runs of a stratum of `histories`
// histories: an equal share, the remainder one each to kBatches consecutive
// batches starting at a place that moves with the stratum's index, so that no
// batch collects the remainders of every stratum.
inline int64_t historiesOfBatch(int64_t histories, int batch, int stratum) {
  const int64_t share = histories / kBatches, rest = histories % kBatches;
  const int slot = ((batch - stratum) % kBatches + kBatches) % kBatches;
  return share + (slot < rest ? 1 : 0);
}

// Region figures: region r's total, primary and scattered mean at 3 r, 3 r + 1
// and 3 r + 2.
inline constexpr int kRegionFigures = 3 * kRegionCount;

// The region figures of a grid in raw units (means over each region's cells).
std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const float* fileOrderValues);

inline constexpr size_t kDoseCells = 2 * kDoseAxial * kDoseDepth * kDoseLateral;

// One batch's dose and in-air reference, in the layout of DoseGrid, so that
// scoreDeposit and tallyAirReference fill it unchanged. The dose is summed in
// single precision as in the exact mode (a batch holds 1/64 of the histories,
// so each sum is shorter than the exact mode's), and the scoring touches half
// the memory that doubles would take.
struct BatchGrid {
  float value[2][kDoseAxial][kDoseDepth][kDoseLateral] = {};
  float& at(int m, int ia, int iz, int iy) { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
  double kerma = 0.0;  // the in-air reference tally of the batch
  void clear() {
    std::fill_n(&value[0][0][0][0], kDoseCells, 0.0f);
    kerma = 0.0;
  }
};

using u128 = unsigned __int128;

// Sums over batches of the quantised totals d (each cell) and a (in-air
// reference): sum d, sum d^2, sum d a, sum a, sum a^2.
struct DoseMoments {
  // Fixed point: 2^-20 of the raw unit (keV cm^3/g for dose, keV cm^-1 for the
  // reference). A batch total must stay below 2^62 units, 2^42 raw, far above
  // anything a batch of a run can reach.
  static constexpr double kScale = 1048576.0;

  std::unique_ptr<int64_t[]> sum{new int64_t[kDoseCells]()};
  std::unique_ptr<u128[]> sumSquares{new u128[kDoseCells]()};
  std::unique_ptr<u128[]> sumWithAir{new u128[kDoseCells]()};
  int64_t airSum = 0;
  u128 airSumSquares = 0;
  int64_t batches = 0;

  // The same sums for the regions' mean doses (kRegionFigures figures, see
  // regionFigure), so that each region's uncertainty comes from the spread of
  // its own batch values: its cells are correlated, and adding their
  // variances would be wrong.
  std::array<int64_t, kRegionFigures> regionSum{};
  std::array<u128, kRegionFigures> regionSumSquares{};
  std::array<u128, kRegionFigures> regionSumWithAir{};

  // Adds one batch. Throws std::overflow_error if a total is negative, not
  // finite or beyond the fixed-point range.
  void addBatch(const BatchGrid& batch);
  // The two halves of addBatch: the batch's cells first..last-1 (so that
  // threads can add different ranges of cells at the same time), and its
  // in-air reference with the batch count.
  void addCells(const BatchGrid& batch, size_t first, size_t last);
  void addReference(const BatchGrid& batch);
  // The batch's region means (regionFigures of the batch grid), once per batch.
  void addRegions(const std::array<double, kRegionFigures>& figures, const BatchGrid& batch);
  // Adds another set of batches (exact integer sums).
  void merge(const DoseMoments& other);
};

// The estimate from all kBatches batches: the normalised dose exactly as the
// exact mode normalises its tallies (normaliseDose of the summed grid and
// reference), and the standard uncertainty of every value by the ratio (delta)
// method, var(D/A) = (var D - 2 R cov(D, A) + R^2 var A) / A^2 with R = D / A,
// from the spread of the batch totals. Returns false when the reference is 0
// (both grids then hold 0).
bool estimateDose(const DoseMoments& moments, DoseGrid& dose, DoseGrid& uncertainty);

// The region table of the normalised `dose` (the means of its cells, as any
// reader of the result file computes them), each figure with its standard
// uncertainty by the same ratio method from the region's own batch values.
RegionTable estimateRegions(const DoseMoments& moments, const RegionCells& regions, const DoseGrid& dose);
