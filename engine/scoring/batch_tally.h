#pragma once
// Tallies of the parallel mode. Every stratum (focus position, energy bin) has
// a fixed number of histories; each is split over kBatches batches, so every
// batch holds a share of every stratum and the batch totals are independent and
// (up to one history per stratum) identically distributed. A batch is scored
// into a private grid, then its totals are quantised to fixed point and added
// into integer sums of the batch totals, their squares and their products with
// the batch's in-air reference. Integer sums do not depend on the order of
// addition, so the same seed gives the same bits on any number of threads and
// processes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "dose_grid.h"
#include "dose_traversal.h"
#include "primary_quadrature.h"
#include "regions.h"
#include "thread_pool.h"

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

inline constexpr size_t kDosePlaneCells = size_t{kDoseAxial} * kDoseDepth * kDoseLateral;
inline constexpr size_t kDoseCells = 2 * kDosePlaneCells;

// The region figures of a batch's totals in raw units (means over each
// region's cells); `fileOrderValues` holds kDoseCells values.
std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const double* fileOrderValues);

// Histories scored into a batch's running chunk before the chunk is added to
// the batch's totals. Every increment is a single-precision amount added to a
// double, and a double sum of n terms is off by at most about n 2^-53 of
// itself. A chunk's cells take in the increments of at most 2^20 histories;
// the batch totals take in one chunk after another, and a batch of the largest
// accepted run (1E+18 histories, 1.6E+16 per batch) adds 1.5E+10 chunks. So
// even a rounding that always fell the same way stays below about 2E-6 of a
// value. Single-precision sums of the same increments lose up to 2^-24 of the
// sum per step: at 1E+11 histories they biased the dose by about -0.1 %.
inline constexpr int64_t kChunkHistories = int64_t{1} << 20;

// A tally in the layout of DoseGrid, so that scoreDeposit, the track-length
// scoring and tallyAirReference fill it unchanged.
struct DoseTally {
  double value[2][kDoseAxial][kDoseDepth][kDoseLateral] = {};
  double kerma = 0.0;  // the in-air reference tally
  double& at(int m, int ia, int iz, int iy) { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
};

// The block of kMarkedBlockCells positions of a dose plane that cell `i` of
// either plane (0..kDoseCells-1, file order) lies in: the unit by which the
// chunk of a small unit and a batch's sums mark what they hold.
inline size_t markBlockOf(size_t i) { return (i < kDosePlaneCells ? i : i - kDosePlaneCells) / kMarkedBlockCells; }

// A batch's totals of dose and in-air reference.
struct BatchTotals {
  double value[2][kDoseAxial][kDoseDepth][kDoseLateral] = {};
  double kerma = 0.0;
};

// One batch: its totals so far, and the chunk that the running histories
// score into.
struct BatchGrid : BatchTotals {
  double& at(int m, int ia, int iz, int iy) { return value[m - 1][iz - 1][iy - 1][ia - 1]; }

  DoseTally chunk;
  int64_t chunkHistories = 0;  // histories scored into the chunk since it was last added
  bool flushed = false;        // whether the totals have taken in a chunk since the last clear

  // A unit of few histories writes few blocks of the chunk's 5.6 MB: it marks
  // them as it writes (MarkedChunk), and addUnit reads those alone. Reading the
  // whole chunk took most of a short run's time.
  static constexpr size_t kMarkBlocks = kDosePlaneCells / kMarkedBlockCells;
  bool marking = false;           // the running unit marks what it writes
  bool marks[kMarkBlocks] = {};   // blocks of either plane written since addUnit last read them

  // Adds the chunk to the totals and empties it.
  void flush();
  void clear();
};

// The chunk of `grid` as the histories of a marking unit fill it: every cell
// written also marks its block.
struct MarkedChunk {
  BatchGrid& grid;
  double& at(int m, int ia, int iz, int iy) {
    grid.marks[markBlockOf((size_t(iz - 1) * kDoseDepth + size_t(iy - 1)) * kDoseLateral + size_t(ia - 1))] = true;
    return grid.chunk.at(m, ia, iz, iy);
  }
  FoldedCells<double, true> foldedCells(int m, int lateral, int depth) {
    const FoldedCells<double> cells = ::foldedCells(grid.chunk, m, lateral, depth);
    return {cells.base, cells.depthStride, cells.axialStride, cells.lateral, cells.depth, cells.axial, grid.marks};
  }
};

// Runs `histories` histories as calls run(n), n >= 1, that score into
// grid.chunk, adding the chunk to the batch's totals whenever it holds
// kChunkHistories histories. The split points depend only on the histories
// the batch has run, so the batch's sums are the same on any thread.
template <class Run>
void runInChunks(BatchGrid& grid, int64_t histories, Run&& run) {
  while (histories > 0) {
    const int64_t room = kChunkHistories - grid.chunkHistories;
    const int64_t n = histories < room ? histories : room;
    run(n);
    histories -= n;
    grid.chunkHistories += n;
    if (grid.chunkHistories == kChunkHistories) grid.flush();
  }
}

using u128 = unsigned __int128;

// A 256-bit unsigned integer: the sums of squares and products of the
// quantised batch totals.
struct U256 {
  u128 low = 0, high = 0;
  U256& operator+=(const U256& other) {
    const u128 before = low;
    low += other.low;
    high += other.high + (low < before ? 1 : 0);
    return *this;
  }
  bool operator==(const U256&) const = default;
};

// a b without loss.
U256 fullProduct(u128 a, u128 b);

// A batch's totals as integers in the fixed point of DoseMoments: the sum of
// the quantised totals of its work units. Integer sums do not depend on the
// order or the place of addition, so a batch's sums are the same whichever
// threads and processes ran its units. A value reaches 2^64 (1.8E+13 raw)
// only in extreme runs: the high words are allocated when one does, so a
// batch keeps the 5.6 MB its double totals took.
struct BatchSums {
  // The cells in the blocks of markBlockOf, both planes together (as the
  // moments take them): a block not marked holds 0 in both. A small run's
  // batch touches few blocks, and its completion, copy and clearing visit
  // those alone.
  static_assert(kDosePlaneCells % kMarkedBlockCells == 0);

  std::unique_ptr<uint64_t[]> low{new uint64_t[kDoseCells]()};
  std::unique_ptr<uint64_t[]> high;  // null while every value is below 2^64
  std::unique_ptr<bool[]> marked{new bool[BatchGrid::kMarkBlocks]()};
  u128 kerma = 0;                    // the in-air reference

  BatchSums() = default;
  BatchSums(const BatchSums& other);
  BatchSums& operator=(const BatchSums& other);
  BatchSums(BatchSums&&) = default;
  BatchSums& operator=(BatchSums&&) = default;

  u128 at(size_t i) const { return high ? (static_cast<u128>(high[i]) << 64) | low[i] : low[i]; }
  void add(size_t i, u128 value) {
    marked[markBlockOf(i)] = true;
    const uint64_t before = low[i];
    low[i] += static_cast<uint64_t>(value);
    const uint64_t carry = static_cast<uint64_t>(value >> 64) + (low[i] < before ? 1 : 0);
    if (carry != 0) highWords()[i] += carry;
  }
  // Adds another part of the same batch.
  void add(const BatchSums& other);
  uint64_t* highWords();
  // Marks every block, after the words were written from elsewhere.
  void markAll() { std::fill_n(marked.get(), BatchGrid::kMarkBlocks, true); }
  // Back to zero, visiting the marked blocks alone.
  void clear();
  // Calls visit(first, last) for each run of cell positions first..last-1
  // of a dose plane, within from..to-1, that may hold a value in either plane.
  template <class Visit>
  void forEachMarked(size_t from, size_t to, Visit&& visit) const {
    for (size_t block = from / kMarkedBlockCells; block * kMarkedBlockCells < to; ++block)
      if (marked[block])
        visit(std::max(from, block * kMarkedBlockCells), std::min(to, (block + 1) * kMarkedBlockCells));
  }
};

// Adds the totals of one work unit that `grid` holds (its totals and running
// chunk, summed in double precision as flush sums them), each quantised, to
// `sums`, and clears the grid. Throws std::overflow_error if a total is
// negative, not finite or beyond the fixed-point range.
void addUnit(BatchGrid& grid, BatchSums& sums);

// The batch's values in raw units (kDoseCells values in file order), as the
// region figures take them: the same on every process.
void rawValues(const BatchSums& sums, double* fileOrderValues);

// The region figures of a batch from its integer sums, in raw units: the same
// on every process.
std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const BatchSums& sums);

// The planes of the estimate: primary, scattered and their sum, the total
// dose, each cell in the file order of a dose plane (iz, iy, then ia fastest).
inline constexpr int kMomentPlanes = 3;
inline constexpr size_t kMomentCells = kMomentPlanes * kDosePlaneCells;

// Which sums the moments hold: those that the estimate of the run reads.
struct MomentPlanes {
  // The histories tally the primary dose. Not when it is computed: the
  // batches then carry the scattered dose alone.
  bool primary = true;
  // The dose's products with the batches' in-air reference. Not when the
  // reference is computed: it then has no covariance with the dose.
  bool withReference = true;
  bool operator==(const MomentPlanes&) const = default;
};

// One plane's sums over the batches, kDosePlaneCells cells in file order.
struct PlaneSums {
  std::unique_ptr<u128[]> sum;      // sum d
  std::unique_ptr<U256[]> squares;  // sum d^2
  std::unique_ptr<U256[]> withAir;  // sum d a; null without the reference's products
};

// Sums over batches of the quantised totals d (each cell of the primary and
// scattered planes) and a (in-air reference): sum d, sum d^2, sum d a, sum a,
// sum a^2, and the sum of the products p s of a cell's primary and scattered
// values. They are the tallies and nothing else: what is computed rather than
// tallied joins them in the estimate (ComputedParts). The total dose's batch
// value is p + s, so its sums follow exactly from these (sum (p + s)^2 = sum
// p^2 + 2 sum p s + sum s^2) and its spread includes the covariance of
// primary and scattered: both share every history, and a history's scattered
// dose follows from its primary photons.
struct DoseMoments {
  // Fixed point: 2^-20 of the raw unit (keV cm^3/g for dose, keV cm^-1 for the
  // reference).
  static constexpr double kScale = 1048576.0;
  // A batch's quantised primary or scattered value must lie below 2^120. The
  // conditions of a run are refused before it starts when any of its tallies
  // could exceed 1E+30 raw (about 2^100, so 2^120 in fixed point) over the
  // whole run (weightRangeProblem). The batches of a run together hold at
  // most the whole run, so every sum of their totals stays below 2^121 and
  // every sum of their squares and products below 2^242: the 128-bit sums and
  // 256-bit sums of squares never wrap, however many batches the run has.
  static constexpr double kLargestBatchValue = 0x1p120;

  explicit DoseMoments(MomentPlanes planes = {});
  DoseMoments(DoseMoments&&) = default;
  DoseMoments& operator=(DoseMoments&&) = default;

  MomentPlanes planes;
  PlaneSums primary;  // empty unless planes.primary
  PlaneSums scattered;
  std::unique_ptr<U256[]> primaryTimesScattered;  // sum p s; null unless planes.primary
  u128 airSum = 0;
  U256 airSumSquares;
  int64_t batches = 0;

  // The same sums for the regions' mean doses (kRegionFigures figures, see
  // regionFigure), so that each region's uncertainty comes from the spread of
  // its own batch values: its cells are correlated, and adding their
  // variances would be wrong.
  std::array<u128, kRegionFigures> regionSum{};
  std::array<U256, kRegionFigures> regionSumSquares{};
  std::array<U256, kRegionFigures> regionSumWithAir{};

  // The sums of cell i (0..kDosePlaneCells-1) of plane 0 (primary), 1
  // (scattered) or 2 (total); 0 for a plane the moments do not tally.
  u128 sum(int plane, size_t i) const;
  U256 squares(int plane, size_t i) const;
  U256 withAir(int plane, size_t i) const;

  // A batch in fixed point (its units' integer sums), in three parts: its
  // cell positions first..last-1 of a dose plane (0..kDosePlaneCells), all
  // planes (so that threads can add different ranges of cells at the same
  // time); its in-air reference with the batch count; its region means
  // (regionFigures of the batch), once per batch. Throw std::overflow_error
  // if a value is beyond the range.
  void addCells(const BatchSums& batch, size_t first, size_t last);
  void addReference(u128 kerma);
  void addRegions(const std::array<double, kRegionFigures>& figures, u128 kerma);
  // The same for a batch's double totals, quantised as a unit's are: all
  // cells and the reference, and the region means. Throw std::overflow_error
  // if a total is negative, not finite or beyond the fixed-point range.
  void addBatch(const BatchTotals& batch);
  void addRegions(const std::array<double, kRegionFigures>& figures, const BatchTotals& batch);
  // Adds another set of batches with the same planes (exact integer sums).
  void merge(const DoseMoments& other);
  // Back to no batches.
  void clear();
  // The same sums, bit for bit.
  bool operator==(const DoseMoments& other) const;
};

// What the estimate adds to the tallies: the parts of the run computed from
// the source model rather than tallied by the histories.
struct ComputedParts {
  // The in-air reference's expected value (raw unit): it then replaces sum a,
  // with no variance and no covariance with the dose.
  std::optional<double> reference;
  double referenceError = 0;  // its relative quadrature error
  // The primary dose's expected value (raw unit): it then stands for the
  // primary plane, with its quadrature error as its uncertainty, and the
  // batches carry the scattered dose alone.
  std::shared_ptr<const PrimaryQuadrature> primary;
};

// The moments' planes for a run that computes these parts.
MomentPlanes planesFor(bool computedReference, bool computedPrimary);

// The estimate from the batches' sums and the computed parts: the normalised
// dose exactly as the exact mode normalises its tallies (normaliseDose of the
// summed grid and reference), and the standard uncertainty of every value by
// the ratio (delta) method, var(D/A) = (var D - 2 R cov(D, A) + R^2 var A) /
// A^2 with R = D / A, from the spread of the batch totals (the variance of
// a sum of n batches, n / (n - 1) times their sum of squared deviations).
// `totalUncertainty`, when given, receives kTotalUncertaintyValues values in
// file order: the uncertainty of the total dose from the total's own sums.
// Returns false when the reference is 0 (everything then holds 0). The
// cells are shared among the threads of `pool`; every cell is found on its
// own, so the values are the same on any number, and when the system refuses
// a thread the calling thread finds them all: the run keeps its estimate.
bool estimateDose(const DoseMoments& moments, DoseGrid& dose, DoseGrid& uncertainty, float* totalUncertainty = nullptr,
                  const ComputedParts& computed = {}, const PoolSettings& pool = {});

// The in-air reference the dose is divided by, in the tally's raw unit: the
// computed one when there is one, otherwise the batches' sum. Divided by the
// histories run it is the air kerma at the rotation centre per history in
// keV/g (mu_tr/rho times the energy fluence through the 1 cm^2 window there).
double referenceTotal(const DoseMoments& moments, const ComputedParts& computed = {});

// The region table of the normalised `dose` (the means of its cells, as any
// reader of the result file computes them), each figure with its standard
// uncertainty by the same ratio method from the region's own batch values.
RegionTable estimateRegions(const DoseMoments& moments, const RegionCells& regions, const DoseGrid& dose,
                            const ComputedParts& computed = {});
