#include "parallel_estimate.h"

#include <algorithm>
#include <cmath>

#include "air_reference.h"
#include "primary_quadrature.h"
#include "result_file.h"

bool ParallelEstimate::finite() const {
  auto isFinite = [](float value) { return std::isfinite(value); };
  return doseIsFinite(*dose) && doseIsFinite(*uncertainty) &&
         std::all_of(totalUncertainty.begin(), totalUncertainty.end(), isFinite);
}

ParallelEstimate estimateFromMoments(const DoseMoments& moments, const ComputedParts& computed,
                                     const RegionCells* regions, const PoolSettings& pool) {
  ParallelEstimate estimate;
  estimate.referenceIsPositive = estimateDose(moments, *estimate.dose, *estimate.uncertainty,
                                              estimate.totalUncertainty.data(), computed, pool);
  estimate.reference = referenceTotal(moments, computed);
  if (regions) estimate.regions = estimateRegions(moments, *regions, *estimate.dose, computed);
  return estimate;
}

double centreRelativeUncertainty(const ParallelEstimate& estimate, const RegionCells& regions) {
  double sum = 0;
  double cells = 0;
  for (int iz = 1; iz <= kRegionAxialCells; ++iz)
    for (const RegionCell& cell : measureCells(regions)) {
      const double total =
          double(estimate.dose->at(1, cell.ia, iz, cell.iy)) + estimate.dose->at(2, cell.ia, iz, cell.iy);
      if (!(total > 0)) continue;
      const size_t i = (size_t(iz - 1) * kDoseDepth + size_t(cell.iy - 1)) * kDoseLateral + size_t(cell.ia - 1);
      sum += cell.weight * (estimate.totalUncertainty[i] / total);
      cells += cell.weight;
    }
  return cells > 0 ? 100.0 * sum / cells : INFINITY;
}

double centrePrimaryRelativeError(const PrimaryQuadrature& primary, const RegionCells& regions) {
  double sum = 0;
  double cells = 0;
  for (int iz = 1; iz <= kRegionAxialCells; ++iz)
    for (const RegionCell& cell : measureCells(regions)) {
      const size_t i = (size_t(iz - 1) * kDoseDepth + size_t(cell.iy - 1)) * kDoseLateral + size_t(cell.ia - 1);
      if (!(primary.value[i] > 0)) continue;
      sum += cell.weight * (primary.error(i) / primary.value[i]);
      cells += cell.weight;
    }
  return cells > 0 ? sum / cells : 0.0;
}

ComputedParts scaledParts(const ComputedParts& parts, double factor) {
  ComputedParts scaled = parts;
  if (parts.reference) scaled.reference = *parts.reference * factor;
  if (parts.primary) {
    auto primary = std::make_shared<PrimaryQuadrature>(*parts.primary);
    for (std::vector<double>* values : {&primary->value, &primary->halfRule, &primary->fanError, &primary->slabError})
      for (double& v : *values) v *= factor;
    scaled.primary = primary;
  }
  return scaled;
}

ComputedParts computeExpectedParts(const RunInputs& inputs, const std::function<int64_t(int64_t)>& historiesAt,
                                   int threads, const ThreadStarter& startThread) {
  ComputedParts parts;
  if (inputs.computedReference) {
    const AirQuadrature reference = expectedAirReference(inputs.conditions, inputs.tables, historiesAt, &inputs.phantom);
    parts.reference = reference.value;
    parts.referenceError = reference.relativeError;
  }
  if (inputs.computedPrimary)
    parts.primary = std::make_shared<const PrimaryQuadrature>(
        expectedPrimaryDose(inputs.conditions, inputs.tables, inputs.phantom, *inputs.electron, historiesAt,
                            threads, kPrimaryNodeSpacing, startThread));
  return parts;
}
