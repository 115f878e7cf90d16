#include "batch_tally.h"

#include <cmath>
#include <stdexcept>

#include "result_file.h"

namespace {

int64_t quantised(double value) {
  const double scaled = value * DoseMoments::kScale;
  if (!(scaled >= 0.0 && scaled < 0x1p62))
    throw std::overflow_error("a batch total is negative or beyond the fixed-point range");
  return std::llround(scaled);
}

// The variance of a sum of n independent batch totals, from the sums of x, y
// and x y over the batches: n / (n - 1) * (sum xy - sum x sum y / n), in
// squared raw units. Exact integer arithmetic up to the final division.
long double sumCovariance(int64_t n, int64_t sumX, int64_t sumY, u128 sumXY) {
  const __int128 numerator =
      static_cast<__int128>(n) * static_cast<__int128>(sumXY) - static_cast<__int128>(sumX) * sumY;
  return static_cast<long double>(numerator) / static_cast<long double>(n - 1) /
         (static_cast<long double>(DoseMoments::kScale) * DoseMoments::kScale);
}

}  // namespace

void DoseMoments::addBatch(const BatchGrid& batch) {
  addCells(batch, 0, kDoseCells);
  addReference(batch);
}

void DoseMoments::addCells(const BatchGrid& batch, size_t first, size_t last) {
  const int64_t a = quantised(batch.kerma);
  const float* value = &batch.value[0][0][0][0];
  for (size_t i = first; i < last; ++i) {
    if (value[i] == 0.0f) continue;
    const int64_t d = quantised(value[i]);
    sum[i] += d;
    sumSquares[i] += static_cast<u128>(d) * static_cast<u128>(d);
    sumWithAir[i] += static_cast<u128>(d) * static_cast<u128>(a);
  }
}

void DoseMoments::addReference(const BatchGrid& batch) {
  const int64_t a = quantised(batch.kerma);
  airSum += a;
  airSumSquares += static_cast<u128>(a) * static_cast<u128>(a);
  ++batches;
}

std::array<double, kRegionFigures> regionFigures(const RegionCells& regions, const float* fileOrderValues) {
  const RegionTable table = regionDoses(regions, FileOrderDose<float>{fileOrderValues});
  std::array<double, kRegionFigures> figures{};
  for (int r = 0; r < kRegionCount; ++r) {
    figures[3 * r] = table[r].total.value;
    figures[3 * r + 1] = table[r].primary.value;
    figures[3 * r + 2] = table[r].scattered.value;
  }
  return figures;
}

void DoseMoments::addRegions(const std::array<double, kRegionFigures>& figures, const BatchGrid& batch) {
  const int64_t a = quantised(batch.kerma);
  for (int k = 0; k < kRegionFigures; ++k) {
    const int64_t d = quantised(figures[k]);
    regionSum[k] += d;
    regionSumSquares[k] += static_cast<u128>(d) * static_cast<u128>(d);
    regionSumWithAir[k] += static_cast<u128>(d) * static_cast<u128>(a);
  }
}

void DoseMoments::merge(const DoseMoments& other) {
  for (int k = 0; k < kRegionFigures; ++k) {
    regionSum[k] += other.regionSum[k];
    regionSumSquares[k] += other.regionSumSquares[k];
    regionSumWithAir[k] += other.regionSumWithAir[k];
  }
  for (size_t i = 0; i < kDoseCells; ++i) {
    sum[i] += other.sum[i];
    sumSquares[i] += other.sumSquares[i];
    sumWithAir[i] += other.sumWithAir[i];
  }
  airSum += other.airSum;
  airSumSquares += other.airSumSquares;
  batches += other.batches;
}

bool estimateDose(const DoseMoments& m, DoseGrid& dose, DoseGrid& uncertainty) {
  const long double air = static_cast<long double>(m.airSum) / DoseMoments::kScale;
  const int64_t n = m.batches;
  const long double varAir = n > 1 ? sumCovariance(n, m.airSum, m.airSum, m.airSumSquares) : 0.0L;
  float* d = &dose.value[0][0][0][0];
  float* u = &uncertainty.value[0][0][0][0];
  for (size_t i = 0; i < kDoseCells; ++i) {
    d[i] = static_cast<float>(static_cast<double>(m.sum[i]) / DoseMoments::kScale);
    if (n < 2 || air == 0.0L) {
      u[i] = 0.0f;
      continue;
    }
    // sqrt(var D - 2 R cov(D, A) + R^2 var A): the standard uncertainty of D / A
    // times A, so that dividing it by the reference as the dose is divided
    // gives the uncertainty of the normalised dose.
    const long double ratio = static_cast<long double>(m.sum[i]) / DoseMoments::kScale / air;
    const long double varDose = sumCovariance(n, m.sum[i], m.sum[i], m.sumSquares[i]);
    const long double covariance = sumCovariance(n, m.sum[i], m.airSum, m.sumWithAir[i]);
    const long double var = varDose - 2.0L * ratio * covariance + ratio * ratio * varAir;
    u[i] = static_cast<float>(std::sqrt(var > 0.0L ? var : 0.0L));
  }
  AirReference reference{static_cast<float>(static_cast<double>(m.airSum) / DoseMoments::kScale)};
  AirReference copy = reference;
  normaliseDose(uncertainty, copy);
  return normaliseDose(dose, reference);
}

RegionTable estimateRegions(const DoseMoments& m, const RegionCells& regions, const DoseGrid& dose) {
  RegionTable table = regionDoses(regions, FileOrderDose<float>{&dose.value[0][0][0][0]});
  const long double air = static_cast<long double>(m.airSum) / DoseMoments::kScale;
  const int64_t n = m.batches;
  if (n < 2 || air == 0.0L) return table;
  const long double varAir = sumCovariance(n, m.airSum, m.airSum, m.airSumSquares);
  RegionFigure RegionDose::*kinds[3] = {&RegionDose::total, &RegionDose::primary, &RegionDose::scattered};
  for (int r = 0; r < kRegionCount; ++r)
    for (int kind = 0; kind < 3; ++kind) {
      const int k = 3 * r + kind;
      RegionFigure& figure = table[r].*kinds[kind];
      if (m.regionSum[k] == 0) {
        figure.sd = 0.0;
        continue;
      }
      // The relative uncertainty of the ratio of the region's sum to the
      // reference's, applied to the figure read from the normalised grid.
      const long double q = static_cast<long double>(m.regionSum[k]) / DoseMoments::kScale;
      const long double ratio = q / air;
      const long double varQ = sumCovariance(n, m.regionSum[k], m.regionSum[k], m.regionSumSquares[k]);
      const long double cov = sumCovariance(n, m.regionSum[k], m.airSum, m.regionSumWithAir[k]);
      const long double var = varQ - 2.0L * ratio * cov + ratio * ratio * varAir;
      figure.sd = static_cast<double>(figure.value * std::sqrt(var > 0.0L ? var : 0.0L) / q);
    }
  return table;
}
