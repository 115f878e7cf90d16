#include "cell_lookup.h"

#include <cmath>

void buildEdges(CellAxis& axis, float boxSize) {
  axis.edge[0] = 0.0f;
  double nominal = 0.0;
  for (int i = 1; i <= axis.count; ++i) {
    axis.edge[i] = axis.edge[i - 1] + axis.width[i];
    nominal += axis.width[i];
  }
  if (axis.count > 0 && std::fabs(nominal - boxSize) < 1e-4) axis.edge[axis.count] = boxSize;
}

int findCell(const CellAxis& axis, float v) {
  for (int i = 1; i <= axis.count; ++i)
    if (axis.edge[i] >= v) return i;
  return axis.count + 1;
}
