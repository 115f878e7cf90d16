#pragma once

#include <cstddef>
#include <vector>

#include "result_layout.h"

// The relative doses of one result file: a fraction of the air kerma at the
// rotation centre without the phantom, for one lateral half, one front-to-back
// half and one body-axis half of the phantom (every display mirrors it).
//
// Indices are 1-based as the result file counts them:
//   kind   0 total (primary + scattered, computed after loading), 1 primary, 2 scattered
//   column 1..160  lateral distance from the centre, column m covers m-1..m mm
//   slab   1..20   body-axis distance, slab j covers 5(j-1)..5j mm
//   row    1..110  front-to-back distance, row i covers i-1..i mm
//
// Storage follows the file order (kind, slab, row, column), so that loading
// writes the values of kinds 1 and 2 in one sequential sweep.
struct DoseCube {
  static constexpr int kinds = 1 + kDoseKinds;
  static constexpr int columns = kDoseLateral;
  static constexpr int slabs = kDoseAxial;
  static constexpr int rows = kDoseDepth;
  static constexpr std::size_t cellsPerKind = std::size_t(columns) * slabs * rows;  // 352,000
  static constexpr std::size_t valuesInFile = kDoseValues;                          // 704,000

  DoseCube() : values(kinds * cellsPerKind, 0.0) {}

  static constexpr std::size_t index(int kind, int column, int slab, int row) {
    return std::size_t(kind) * cellsPerKind + (std::size_t(slab - 1) * rows + std::size_t(row - 1)) * columns +
           std::size_t(column - 1);
  }
  double at(int kind, int column, int slab, int row) const { return values[index(kind, column, slab, row)]; }
  double& at(int kind, int column, int slab, int row) { return values[index(kind, column, slab, row)]; }

  // Kind 1 starts here; kinds 1 and 2 are contiguous in file order.
  double* fileOrderBegin() { return values.data() + cellsPerKind; }

  // Sets the total (kind 0) of every cell to primary + scattered.
  void computeTotal();

  std::vector<double> values;  // allocated once; loads overwrite in place
};
