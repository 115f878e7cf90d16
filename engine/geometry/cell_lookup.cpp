#include "cell_lookup.h"

#include <cmath>

namespace {

// The linear rule for a coordinate given in double precision, used only to fill
// the buckets: comparing float edges against a double keeps it monotone in v.
int firstCellAtOrAbove(const CellAxis& axis, double v) {
  for (int i = 1; i <= axis.count; ++i)
    if (static_cast<double>(axis.edge[i]) >= v) return i;
  return axis.count + 1;
}

void buildBuckets(CellAxis& axis) {
  axis.bucketScale = 0;
  const int n = axis.count;
  if (n < 1 || n > kMaxAxisCells) return;
  for (int i = 1; i <= n; ++i)
    if (!(axis.edge[i] >= axis.edge[i - 1]) || !std::isfinite(axis.edge[i])) return;
  if (!(axis.edge[n] > 0)) return;
  // Slightly fewer buckets than the table holds, so that v * scale for v up to
  // the last edge stays inside the table even after rounding.
  const float scale = static_cast<float>(kLookupBins - 8) / axis.edge[n];
  if (!std::isfinite(scale) || !(scale > 0)) return;
  // A coordinate v lands in bucket b = trunc(v * scale) only if v is at least
  // about b / scale; the bucket keeps the cell of a point half a bucket lower,
  // far below the rounding of the product, so it never exceeds the answer.
  for (int b = 0; b <= kLookupBins; ++b) {
    const double lowest = (b - 0.5) / static_cast<double>(scale);
    axis.bucketStart[b] = static_cast<uint8_t>(firstCellAtOrAbove(axis, lowest));
  }
  axis.bucketScale = scale;
}

}  // namespace

void buildEdges(CellAxis& axis, float boxSize) {
  axis.edge[0] = 0.0f;
  double nominal = 0.0;
  for (int i = 1; i <= axis.count; ++i) {
    axis.edge[i] = axis.edge[i - 1] + axis.width[i];
    nominal += axis.width[i];
  }
  if (axis.count > 0 && std::fabs(nominal - boxSize) < 1e-4) axis.edge[axis.count] = boxSize;
  buildBuckets(axis);
}

int findCellLinear(const CellAxis& axis, float v) {
  for (int i = 1; i <= axis.count; ++i)
    if (axis.edge[i] >= v) return i;
  return axis.count + 1;
}
