#include "batch_tally.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "result_file.h"
#include "thread_pool.h"

static_assert(kTotalUncertaintyValues == kDosePlaneCells, "the total plane is one dose plane");
static_assert(DoseMoments::kLargestBatchValue * 2 <= 0x1p127,
              "the sums of a run's batch totals must fit 128 bits with room for the sign");

namespace {

u128 quantised(double value) {
  const double scaled = value * DoseMoments::kScale;
  if (!(scaled >= 0.0 && scaled < DoseMoments::kLargestBatchValue))
    throw std::overflow_error("a batch total is negative or beyond the fixed-point range of the tallies");
  if (scaled < 0x1p63) {
    // std::round in 64-bit arithmetic: every cell of every work unit passes
    // here, and this halves the time of adding a unit. The fraction is exact
    // (for scaled >= 1 by Sterbenz's lemma; below, whole is 0).
    const int64_t whole = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    return static_cast<u128>(whole + (fraction >= 0.5 ? 1 : 0));
  }
  return static_cast<u128>(std::round(scaled));
}

// A batch value already in fixed point, checked against the same range.
u128 inRange(u128 value) {
  if (value >= static_cast<u128>(DoseMoments::kLargestBatchValue))
    throw std::overflow_error("a batch total is beyond the fixed-point range of the tallies");
  return value;
}

// x times a small non-negative factor.
U256 timesSmall(const U256& x, uint64_t factor) {
  const U256 low = fullProduct(x.low, factor);
  return {low.low, low.high + x.high * factor};
}

bool lessThan(const U256& a, const U256& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

U256 minus(const U256& a, const U256& b) { return {a.low - b.low, a.high - b.high - (a.low < b.low ? 1 : 0)}; }

long double toLongDouble(const U256& x) {
  return std::ldexp(static_cast<long double>(x.high), 128) + static_cast<long double>(x.low);
}

long double raw(u128 sum) { return static_cast<long double>(sum) / DoseMoments::kScale; }

// The variance of a sum of n independent batch totals, from the sums of x, y
// and x y over the batches: n / (n - 1) * (sum xy - sum x sum y / n), in
// squared raw units. Exact integer arithmetic up to the final division.
long double sumCovariance(int64_t n, u128 sumX, u128 sumY, const U256& sumXY) {
  const U256 scaled = timesSmall(sumXY, static_cast<uint64_t>(n));
  const U256 product = fullProduct(sumX, sumY);
  const long double numerator =
      lessThan(scaled, product) ? -toLongDouble(minus(product, scaled)) : toLongDouble(minus(scaled, product));
  return numerator / static_cast<long double>(n - 1) /
         (static_cast<long double>(DoseMoments::kScale) * DoseMoments::kScale);
}

// A batch's sums in raw units, seen as a dose grid in file order.
struct RawBatchValues {
  const BatchSums& sums;
  double at(int m, int ia, int iz, int iy) const {
    const size_t i = ((size_t(m - 1) * kDoseAxial + size_t(iz - 1)) * kDoseDepth + size_t(iy - 1)) * kDoseLateral +
                     size_t(ia - 1);
    // A value below 2^64 converts from its low word: the same double, without
    // the 128-bit conversion's library call.
    return (sums.high ? static_cast<double>(sums.at(i)) : static_cast<double>(sums.low[i])) / DoseMoments::kScale;
  }
};

template <class Dose>
std::array<double, kRegionFigures> figuresOf(const RegionCells& regions, const Dose& dose) {
  const RegionTable table = regionDoses(regions, dose);
  std::array<double, kRegionFigures> figures{};
  for (int r = 0; r < kRegionCount; ++r) {
    figures[3 * r] = table[r].total.value;
    figures[3 * r + 1] = table[r].primary.value;
    figures[3 * r + 2] = table[r].scattered.value;
  }
  return figures;
}

void addMoments(u128& sum, U256& sumSquares, U256& sumWithAir, u128 d, u128 a) {
  sum += d;
  sumSquares += fullProduct(d, d);
  sumWithAir += fullProduct(d, a);
}

}  // namespace

U256 fullProduct(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  if ((a1 | b1) == 0) return {static_cast<u128>(a0) * b0, 0};  // nearly every batch value
  const u128 p00 = static_cast<u128>(a0) * b0, p01 = static_cast<u128>(a0) * b1;
  const u128 p10 = static_cast<u128>(a1) * b0, p11 = static_cast<u128>(a1) * b1;
  // The middle column: the high half of p00 and the low halves of p01 and p10.
  const u128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return {(middle << 64) | static_cast<uint64_t>(p00), p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64)};
}

BatchSums::BatchSums(const BatchSums& other) { *this = other; }

BatchSums& BatchSums::operator=(const BatchSums& other) {
  if (this == &other) return *this;
  std::copy_n(other.low.get(), kDoseCells, low.get());
  std::copy_n(other.marked.get(), BatchGrid::kMarkBlocks, marked.get());
  if (other.high)
    std::copy_n(other.high.get(), kDoseCells, highWords());
  else if (high)
    std::fill_n(high.get(), kDoseCells, uint64_t{0});
  kerma = other.kerma;
  return *this;
}

uint64_t* BatchSums::highWords() {
  if (!high) high.reset(new uint64_t[kDoseCells]());
  return high.get();
}

void BatchSums::add(const BatchSums& other) {
  for (size_t plane : {size_t{0}, kDosePlaneCells})
    other.forEachMarked(0, kDosePlaneCells, [&](size_t first, size_t last) {
      for (size_t i = plane + first; i < plane + last; ++i) add(i, other.at(i));
    });
  kerma += other.kerma;
}

void BatchSums::clear() {
  if (high) {
    high.reset();
    std::fill_n(low.get(), kDoseCells, uint64_t{0});
  } else {
    for (size_t plane : {size_t{0}, kDosePlaneCells})
      forEachMarked(0, kDosePlaneCells,
                    [&](size_t first, size_t last) { std::fill(&low[plane + first], &low[plane + last], 0); });
  }
  std::fill_n(marked.get(), BatchGrid::kMarkBlocks, false);
  kerma = 0;
}

namespace {

// Adds the eight running cells from `first` to the sums and empties them. A
// group whose bits are all 0 holds nothing (the cells hold +0.0 or sums of
// non-negative amounts); in the others every cell is added, a 0 adding
// nothing, so that the loop has no branch that mispredicts on the cells.
inline void addEight(double* running, size_t first, BatchSums& sums) {
  uint64_t bits = 0;
  for (size_t k = 0; k < 8; ++k) bits |= std::bit_cast<uint64_t>(running[first + k]);
  if (bits == 0) return;
  for (size_t i = first; i < first + 8; ++i) {
    sums.add(i, quantised(running[i]));
    running[i] = 0.0;
  }
}

}  // namespace

void addUnit(BatchGrid& grid, BatchSums& sums) {
  double* total = &grid.value[0][0][0][0];
  double* running = &grid.chunk.value[0][0][0][0];
  static_assert(kDoseCells % 8 == 0 && kMarkedBlockCells % 8 == 0);
  // Most cells of a small unit hold nothing: they are only read. The totals
  // hold nothing at all unless a chunk was added to them.
  if (grid.marking) {
    // Only the marked blocks can hold anything (a marking unit never adds its
    // chunk to the totals: flush ends the marking).
    for (size_t block = 0; block < BatchGrid::kMarkBlocks; ++block) {
      if (!grid.marks[block]) continue;
      grid.marks[block] = false;
      for (size_t plane : {size_t{0}, kDosePlaneCells})
        for (size_t i = plane + block * kMarkedBlockCells; i < plane + (block + 1) * kMarkedBlockCells; i += 8)
          addEight(running, i, sums);
    }
  } else if (grid.flushed) {
    for (size_t i = 0; i < kDoseCells; ++i)
      if (total[i] != 0.0 || running[i] != 0.0) {
        sums.add(i, quantised(total[i] + running[i]));
        total[i] = running[i] = 0.0;
      }
  } else {
    // Eight cells at a time: a unit of a small run touches few of them.
    for (size_t first = 0; first < kDoseCells; first += 8) addEight(running, first, sums);
  }
  sums.kerma += quantised(grid.kerma + grid.chunk.kerma);
  grid.kerma = grid.chunk.kerma = 0.0;
  grid.chunkHistories = 0;
  grid.flushed = false;
  grid.marking = false;  // its marked blocks were cleared as they were read
}

void rawValues(const BatchSums& sums, double* fileOrderValues) {
  for (size_t i = 0; i < kDoseCells; ++i) fileOrderValues[i] = static_cast<double>(sums.at(i)) / DoseMoments::kScale;
}

void BatchGrid::flush() {
  double* total = &value[0][0][0][0];
  double* running = &chunk.value[0][0][0][0];
  for (size_t i = 0; i < kDoseCells; ++i) total[i] += running[i];
  std::fill_n(running, kDoseCells, 0.0);
  kerma += chunk.kerma;
  chunk.kerma = 0.0;
  chunkHistories = 0;
  flushed = true;
  // The totals are read whole from here: the marks have served.
  if (marking) std::fill_n(marks, kMarkBlocks, false);
  marking = false;
}

void BatchGrid::clear() {
  std::fill_n(&value[0][0][0][0], kDoseCells, 0.0);
  std::fill_n(&chunk.value[0][0][0][0], kDoseCells, 0.0);
  kerma = 0.0;
  chunk.kerma = 0.0;
  chunkHistories = 0;
  flushed = false;
  marking = false;
  std::fill_n(marks, kMarkBlocks, false);
}

namespace {

// Sums of `cells` cells, zero.
template <class T>
std::unique_ptr<T[]> zeros(size_t cells = kDosePlaneCells) {
  return std::unique_ptr<T[]>(new T[cells]());
}

PlaneSums planeSums(bool withAir) { return {zeros<u128>(), zeros<U256>(), withAir ? zeros<U256>() : nullptr}; }

template <class T>
void addArray(T* to, const T* from) {
  if (to && from)
    for (size_t i = 0; i < kDosePlaneCells; ++i) to[i] += from[i];
}

template <class T>
void clearArray(T* values) {
  if (values) std::fill_n(values, kDosePlaneCells, T{});
}

template <class T>
bool sameArray(const T* a, const T* b) {
  if (!a || !b) return a == b;
  return std::equal(a, a + kDosePlaneCells, b);
}

}  // namespace

MomentPlanes planesFor(bool computedReference, bool computedPrimary) { return {!computedPrimary, !computedReference}; }

DoseMoments::DoseMoments(MomentPlanes p) : planes(p), scattered(planeSums(p.withReference)) {
  if (p.primary) {
    primary = planeSums(p.withReference);
    primaryTimesScattered = zeros<U256>();
  }
}

u128 DoseMoments::sum(int plane, size_t i) const {
  const u128 p = primary.sum ? primary.sum[i] : 0;
  return plane == 0 ? p : plane == 1 ? scattered.sum[i] : p + scattered.sum[i];
}

U256 DoseMoments::squares(int plane, size_t i) const {
  if (!primary.squares) return plane == 0 ? U256{} : scattered.squares[i];
  if (plane != 2) return plane == 0 ? primary.squares[i] : scattered.squares[i];
  U256 total = primary.squares[i];
  total += primaryTimesScattered[i];
  total += primaryTimesScattered[i];
  total += scattered.squares[i];
  return total;
}

U256 DoseMoments::withAir(int plane, size_t i) const {
  if (!scattered.withAir) return {};
  const U256 p = primary.withAir ? primary.withAir[i] : U256{};
  if (plane == 0) return p;
  if (plane == 1) return scattered.withAir[i];
  U256 total = p;
  total += scattered.withAir[i];
  return total;
}

void DoseMoments::addBatch(const BatchTotals& batch) {
  BatchSums sums;
  const double* values = &batch.value[0][0][0][0];
  for (size_t i = 0; i < kDoseCells; ++i)
    if (values[i] != 0.0) sums.add(i, quantised(values[i]));
  sums.kerma = quantised(batch.kerma);
  addCells(sums, 0, kDosePlaneCells);
  addReference(sums.kerma);
}

void DoseMoments::addCells(const BatchSums& batch, size_t first, size_t last) {
  const u128 a = inRange(batch.kerma);
  const bool withP = planes.primary, withA = planes.withReference;
  batch.forEachMarked(first, last, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const u128 p = withP ? inRange(batch.at(i)) : 0, s = inRange(batch.at(kDosePlaneCells + i));
      if (p == 0 && s == 0) continue;
      scattered.sum[i] += s;
      scattered.squares[i] += fullProduct(s, s);
      if (withA) scattered.withAir[i] += fullProduct(s, a);
      if (!withP) continue;
      primary.sum[i] += p;
      primary.squares[i] += fullProduct(p, p);
      if (withA) primary.withAir[i] += fullProduct(p, a);
      primaryTimesScattered[i] += fullProduct(p, s);
    }
  });
}

void DoseMoments::addReference(u128 kerma) {
  const u128 a = inRange(kerma);
  airSum += a;
  airSumSquares += fullProduct(a, a);
  ++batches;
}

std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const double* fileOrderValues) {
  return figuresOf(regions, FileOrderDose<double>{fileOrderValues});
}

std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const BatchSums& sums) {
  return figuresOf(regions, RawBatchValues{sums});
}

void DoseMoments::addRegions(const std::array<double, kRegionFigures>& figures, const BatchTotals& batch) {
  addRegions(figures, quantised(batch.kerma));
}

void DoseMoments::addRegions(const std::array<double, kRegionFigures>& figures, u128 kerma) {
  const u128 a = inRange(kerma);
  for (int k = 0; k < kRegionFigures; ++k)
    addMoments(regionSum[k], regionSumSquares[k], regionSumWithAir[k], quantised(figures[k]), a);
}

void DoseMoments::merge(const DoseMoments& other) {
  if (!(other.planes == planes)) throw std::logic_error("moments of runs with other planes cannot be merged");
  for (int k = 0; k < kRegionFigures; ++k) {
    regionSum[k] += other.regionSum[k];
    regionSumSquares[k] += other.regionSumSquares[k];
    regionSumWithAir[k] += other.regionSumWithAir[k];
  }
  for (auto [to, from] : {std::pair{&primary, &other.primary}, std::pair{&scattered, &other.scattered}}) {
    addArray(to->sum.get(), from->sum.get());
    addArray(to->squares.get(), from->squares.get());
    addArray(to->withAir.get(), from->withAir.get());
  }
  addArray(primaryTimesScattered.get(), other.primaryTimesScattered.get());
  airSum += other.airSum;
  airSumSquares += other.airSumSquares;
  batches += other.batches;
}

void DoseMoments::clear() {
  for (PlaneSums* plane : {&primary, &scattered}) {
    clearArray(plane->sum.get());
    clearArray(plane->squares.get());
    clearArray(plane->withAir.get());
  }
  clearArray(primaryTimesScattered.get());
  airSum = 0;
  airSumSquares = {};
  batches = 0;
  regionSum = {};
  regionSumSquares = {};
  regionSumWithAir = {};
}

bool DoseMoments::operator==(const DoseMoments& o) const {
  return planes == o.planes && sameArray(primary.sum.get(), o.primary.sum.get()) &&
         sameArray(primary.squares.get(), o.primary.squares.get()) &&
         sameArray(primary.withAir.get(), o.primary.withAir.get()) &&
         sameArray(scattered.sum.get(), o.scattered.sum.get()) &&
         sameArray(scattered.squares.get(), o.scattered.squares.get()) &&
         sameArray(scattered.withAir.get(), o.scattered.withAir.get()) &&
         sameArray(primaryTimesScattered.get(), o.primaryTimesScattered.get()) && airSum == o.airSum &&
         airSumSquares == o.airSumSquares && batches == o.batches && regionSum == o.regionSum &&
         regionSumSquares == o.regionSumSquares && regionSumWithAir == o.regionSumWithAir;
}

double referenceTotal(const DoseMoments& m, const ComputedParts& computed) {
  return computed.reference ? *computed.reference : static_cast<double>(m.airSum) / DoseMoments::kScale;
}

bool estimateDose(const DoseMoments& m, DoseGrid& dose, DoseGrid& uncertainty, float* totalUncertainty,
                  const ComputedParts& computed, const PoolSettings& pool) {
  const bool fixed = computed.reference.has_value();
  if (!fixed && !m.planes.withReference)
    throw std::logic_error("moments without the reference's products need the computed reference");
  const long double air = fixed ? static_cast<long double>(*computed.reference) : raw(m.airSum);
  const int64_t n = m.batches;
  const long double varAir = n > 1 && !fixed ? sumCovariance(n, m.airSum, m.airSum, m.airSumSquares) : 0.0L;
  // sqrt(var D - 2 R cov(D, A) + R^2 var A): the standard uncertainty of D / A
  // times A, so that dividing it by the reference as the dose is divided
  // gives the uncertainty of the normalised dose.
  const PrimaryQuadrature* primary = computed.primary.get();
  auto sigma = [&](int plane, size_t i) -> float {
    if (n < 2 || air == 0.0L) return 0.0f;
    // A computed primary enters the primary and total planes (0 and 2) with
    // its quadrature error, independent of the histories' noise.
    const bool withPrimary = primary && plane != 1;
    const long double computedValue = withPrimary ? primary->value[i] : 0.0;
    const long double computedError = withPrimary ? primary->error(i) : 0.0;
    const u128 sum = m.sum(plane, i);
    const long double ratio = (raw(sum) + computedValue) / air;
    const long double varDose = sumCovariance(n, sum, sum, m.squares(plane, i));
    const long double covariance = fixed ? 0.0L : sumCovariance(n, sum, m.airSum, m.withAir(plane, i));
    const long double var =
        varDose - 2.0L * ratio * covariance + ratio * ratio * varAir + computedError * computedError;
    return static_cast<float>(std::sqrt(var > 0.0L ? var : 0.0L));
  };
  // A cell without dose in any batch and without a computed part has
  // variance 0 exactly: most cells of a short run.
  auto sigmaOf = [&](int plane, size_t i) -> float {
    const bool computedHere = primary && plane != 1 && (primary->value[i] != 0.0 || primary->error(i) != 0.0);
    return m.sum(plane, i) == 0 && !computedHere ? 0.0f : sigma(plane, i);
  };
  float* d = &dose.value[0][0][0][0];
  float* u = &uncertainty.value[0][0][0][0];
  auto total = totalUncertainty ? std::make_unique<DoseGrid>() : nullptr;
  float* t = total ? &total->value[0][0][0][0] : nullptr;
  // Every cell on its own: the same values on any number of threads.
  constexpr int64_t kCellsPerPiece = 4096;
  const int64_t pieces = (static_cast<int64_t>(kDosePlaneCells) + kCellsPerPiece - 1) / kCellsPerPiece;
  auto fill = [&](int64_t piece, int) {
    const size_t first = static_cast<size_t>(piece * kCellsPerPiece);
    const size_t last = std::min(kDosePlaneCells, first + static_cast<size_t>(kCellsPerPiece));
    for (int plane = 0; plane < 2; ++plane)
      for (size_t i = first; i < last; ++i) {
        d[plane * kDosePlaneCells + i] =
            primary && plane == 0 ? static_cast<float>(primary->value[i])
                                  : static_cast<float>(static_cast<double>(m.sum(plane, i)) / DoseMoments::kScale);
        u[plane * kDosePlaneCells + i] = sigmaOf(plane, i);
      }
    if (t)
      for (size_t i = first; i < last; ++i) t[i] = sigmaOf(2, i);
  };
  try {
    parallelFor(0, pieces, pool, fill);
  } catch (const std::system_error&) {
    parallelFor(0, pieces, PoolSettings{1}, fill);  // a refused thread: every piece again, here
  }
  const AirReference reference{static_cast<float>(referenceTotal(m, computed))};
  if (totalUncertainty) {
    // Normalised exactly as the dose is: through a grid whose first plane
    // holds the total's uncertainty.
    AirReference copy = reference;
    normaliseDose(*total, copy);
    std::copy_n(t, kDosePlaneCells, totalUncertainty);
  }
  AirReference copy = reference;
  normaliseDose(uncertainty, copy);
  AirReference forDose = reference;
  return normaliseDose(dose, forDose);
}

RegionTable estimateRegions(const DoseMoments& m, const RegionCells& regions, const DoseGrid& dose,
                            const ComputedParts& computed) {
  RegionTable table = regionDoses(regions, FileOrderDose<float>{&dose.value[0][0][0][0]});
  const bool fixed = computed.reference.has_value();
  const long double air = fixed ? static_cast<long double>(*computed.reference) : raw(m.airSum);
  const int64_t n = m.batches;
  if (n < 2 || air == 0.0L) return table;
  const long double varAir = fixed ? 0.0L : sumCovariance(n, m.airSum, m.airSum, m.airSumSquares);
  // A computed primary's region means and their errors: the region means of
  // its cells' stated errors. The errors are systematic and neighbouring
  // cells share them, so they add as they are, never in quadrature.
  std::array<double, kRegionFigures> primaryFull{}, primaryError{};
  if (computed.primary) {
    const PrimaryQuadrature& primary = *computed.primary;
    std::vector<double> planes(kDoseCells, 0.0);
    std::copy(primary.value.begin(), primary.value.end(), planes.begin());
    primaryFull = regionFigures(regions, planes.data());
    for (size_t i = 0; i < primary.value.size(); ++i) planes[i] = primary.error(i);
    primaryError = regionFigures(regions, planes.data());
  }
  RegionFigure RegionDose::*kinds[3] = {&RegionDose::total, &RegionDose::primary, &RegionDose::scattered};
  for (int r = 0; r < kRegionCount; ++r)
    for (int kind = 0; kind < 3; ++kind) {
      const int k = 3 * r + kind;
      RegionFigure& figure = table[r].*kinds[kind];
      long double computedValue = 0.0L, computedError = 0.0L;
      if (computed.primary && kind != 2) {
        computedValue = primaryFull[3 * r + 1];
        computedError = primaryError[3 * r + 1];
      }
      if (m.regionSum[k] == 0 && computedValue == 0.0L) {
        figure.sd = 0.0;
        continue;
      }
      // The relative uncertainty of the ratio of the region's sum to the
      // reference's, applied to the figure read from the normalised grid.
      const long double q = raw(m.regionSum[k]) + computedValue;
      const long double ratio = q / air;
      const long double varQ = sumCovariance(n, m.regionSum[k], m.regionSum[k], m.regionSumSquares[k]);
      const long double cov = fixed ? 0.0L : sumCovariance(n, m.regionSum[k], m.airSum, m.regionSumWithAir[k]);
      const long double var = varQ - 2.0L * ratio * cov + ratio * ratio * varAir + computedError * computedError;
      figure.sd = static_cast<double>(figure.value * std::sqrt(var > 0.0L ? var : 0.0L) / q);
    }
  return table;
}
