#pragma once
// Dose regions of the chest phantom: which folded dose cells each region holds
// and the mean dose of each region, for primary, scattered and total dose.
//
// Every region lies within |z| < 5 cm (iz 1..10), the body-axis range around
// the central plane where the beam's dose falls off least. A cell (ia, iy)
// covers 0.1 (ia - 1) <= |x| < 0.1 ia and 0.1 (iy - 1) <= |y| < 0.1 iy (cm);
// a cell belongs to a box-shaped region when it lies wholly inside it.
//   centre       |x| < 1, |y| < 1
//   anterior     |x| < 0.5, HD - 1.5 <= |y| < HD - 0.5   (1 cm below the front surface)
//   lateral      |y| < 0.5, HW - 1.5 <= |x| < HW - 0.5   (1 cm inside the side)
//   weighted     1/3 centre + 2/3 of the mean of anterior and lateral
//                (the weighting of the CTDI_w convention)
//   A described phantom may give the centre, anterior and lateral regions as
//   discs instead (RegionDisc): every folded cell the disc or a mirror image
//   of it covers, weighted by the covered part of the cell, so that the
//   region's mean is the disc's own mean dose.
//   lung         cells whose centre lies in a lung cell of the phantom map
//   soft_tissue  cells whose centre lies in a soft-tissue cell of the map
// HW and HD are the phantom's half width and half depth.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "dose_grid.h"
#include "phantom.h"

inline constexpr int kRegionCount = 6;
inline constexpr int kRegionAxialCells = 10;  // iz 1..10, |z| < 5 cm

enum class Region { Centre, Anterior, Lateral, Weighted, Lung, SoftTissue };

// The names in table order: centre, anterior, lateral, weighted, lung, soft_tissue.
inline constexpr std::array<std::string_view, kRegionCount> kRegionNames = {"centre",   "anterior", "lateral",
                                                                            "weighted", "lung",     "soft_tissue"};

// The axial cells (ia, iy), 1-based, of a region; the same cells are taken
// in each of the slabs iz 1..10.
struct RegionCell {
  int ia;
  int iy;
  double weight = 1.0;  // the part of the cell in the region (1 for the boxes)
};

struct RegionCells {
  // By region; the weighted region has no cells of its own (empty).
  std::array<std::vector<RegionCell>, kRegionCount> cells;
};

// The cells of every region for a loaded phantom (its map and half sizes).
RegionCells regionCells(const PhantomMap& phantom);

// One figure with its standard uncertainty (1 sigma), when known.
struct RegionFigure {
  double value = 0.0;
  std::optional<double> sd;
};

// A region's mean dose, relative to the air kerma at the rotation centre as
// the result file holds it (not in per cent).
struct RegionDose {
  RegionFigure total, primary, scattered;
};

using RegionTable = std::array<RegionDose, kRegionCount>;

// The dose at D(m, ia, iz, iy), m 1 primary / 2 scattered, 1-based indexes.
// Defined for the engine's grid; any grid stored in the result file's order
// (m, iz, iy, then ia fastest) can be viewed through it.
template <typename T>
struct FileOrderDose {
  const T* values;  // 2 * kDoseAxial * kDoseDepth * kDoseLateral values
  double at(int m, int ia, int iz, int iy) const {
    return double(values[((std::size_t(m - 1) * kDoseAxial + std::size_t(iz - 1)) * kDoseDepth + std::size_t(iy - 1)) *
                             kDoseLateral +
                         std::size_t(ia - 1)]);
  }
};

// Means over each region's cells of slabs 1..10 (weighted by the cells'
// parts in the region) for primary and scattered dose, total their sum; weighted from the centre, anterior and lateral
// figures. No uncertainty: cells of a region are correlated, so it cannot be
// had from the cells' own uncertainties. A region without cells reads 0.
template <typename T>
RegionTable regionDoses(const RegionCells& regions, FileOrderDose<T> dose) {
  RegionTable table;
  for (int r = 0; r < kRegionCount; ++r) {
    const auto& cells = regions.cells[std::size_t(r)];
    if (cells.empty()) continue;
    double sum[2] = {0.0, 0.0};
    for (int m = 1; m <= 2; ++m)
      for (int iz = 1; iz <= kRegionAxialCells; ++iz)
        for (const RegionCell& cell : cells) sum[m - 1] += cell.weight * dose.at(m, cell.ia, iz, cell.iy);
    double weights = 0.0;
    for (const RegionCell& cell : cells) weights += cell.weight;
    const double count = weights * kRegionAxialCells;
    RegionDose& row = table[std::size_t(r)];
    row.primary.value = sum[0] / count;
    row.scattered.value = sum[1] / count;
    row.total.value = row.primary.value + row.scattered.value;
  }
  const auto weighted = [&](RegionFigure RegionDose::*figure) {
    const double centre = (table[std::size_t(Region::Centre)].*figure).value;
    const double anterior = (table[std::size_t(Region::Anterior)].*figure).value;
    const double lateral = (table[std::size_t(Region::Lateral)].*figure).value;
    (table[std::size_t(Region::Weighted)].*figure).value = centre / 3.0 + 2.0 / 3.0 * (anterior + lateral) / 2.0;
  };
  weighted(&RegionDose::total);
  weighted(&RegionDose::primary);
  weighted(&RegionDose::scattered);
  return table;
}
