#include "dose_cube.h"

void DoseCube::computeTotal() {
  const double* primary = values.data() + cellsPerKind;
  const double* scattered = primary + cellsPerKind;
  double* total = values.data();
  for (std::size_t n = 0; n < cellsPerKind; ++n) total[n] = primary[n] + scattered[n];
}
