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
//   A described phantom has these boxes when its description asks for them
//   ("regions": "chest boxes"); otherwise it has the centre, anterior and lateral regions its
//   description gives as discs (RegionDisc), and no others: every folded
//   cell the disc or a mirror image of it covers, weighted by the covered
//   part of the cell, so that the region's mean is the disc's own mean dose.
//   lung         cells whose centre lies in a lung cell of the phantom map
//   soft_tissue  cells whose centre lies in a soft-tissue cell of the map
// HW and HD are the phantom's half width and half depth.
//
// A region without cells is not present (a described phantom without that
// disc, a phantom without lung): its row is left out of the record and the
// reports rather than shown as 0. `weighted` is present when the centre and
// at least one of anterior and lateral are: 1/3 centre + 2/3 of the mean of
// those present.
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
  // The box |x| < 1, |y| < 1 cm: the target uncertainty's cells where the
  // phantom has no centre region (`measureCells`).
  std::vector<RegionCell> centreBox;
};

// The cells over which the target uncertainty and the computed primary's
// error are measured: the centre region's, or the centre box without one.
inline const std::vector<RegionCell>& measureCells(const RegionCells& regions) {
  const auto& centre = regions.cells[std::size_t(Region::Centre)];
  return centre.empty() ? regions.centreBox : centre;
}

// Whether some cell of `cells` has its centre in a scored tissue (lung or
// soft tissue) of the phantom's middle slab: a region without one would
// read 0 whatever the dose.
bool holdsScoredCell(const PhantomMap& phantom, const std::vector<RegionCell>& cells);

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
  bool present = true;  // the phantom has the region (see above)
};

// The shares of centre, anterior and lateral in `weighted` for the regions
// present: {1/3, 1/3, 1/3} with both peripheral regions, {1/3, 0, 2/3}
// without anterior; all 0 when weighted is not present.
std::array<double, 3> weightedShares(bool centre, bool anterior, bool lateral);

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
// had from the cells' own uncertainties. A region without cells reads 0 and
// is not present. `dose` is a FileOrderDose or any view with its at().
template <class Dose>
RegionTable regionDoses(const RegionCells& regions, const Dose& dose) {
  RegionTable table;
  for (int r = 0; r < kRegionCount; ++r) {
    const auto& cells = regions.cells[std::size_t(r)];
    table[std::size_t(r)].present = !cells.empty();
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
  const std::array<double, 3> shares =
      weightedShares(table[std::size_t(Region::Centre)].present, table[std::size_t(Region::Anterior)].present,
                     table[std::size_t(Region::Lateral)].present);
  table[std::size_t(Region::Weighted)].present = shares[0] > 0;
  const auto weighted = [&](RegionFigure RegionDose::*figure) {
    const double centre = (table[std::size_t(Region::Centre)].*figure).value;
    const double anterior = (table[std::size_t(Region::Anterior)].*figure).value;
    const double lateral = (table[std::size_t(Region::Lateral)].*figure).value;
    (table[std::size_t(Region::Weighted)].*figure).value =
        shares[1] == shares[2] ? centre / 3.0 + 2.0 / 3.0 * (anterior + lateral) / 2.0
                               : shares[0] * centre + shares[1] * anterior + shares[2] * lateral;
  };
  weighted(&RegionDose::total);
  weighted(&RegionDose::primary);
  weighted(&RegionDose::scattered);
  return table;
}
