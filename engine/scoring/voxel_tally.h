#pragma once
// The tallies of a voxel-world run: the energy each organ takes, with its
// variance from the spread of the histories, and the dose volume (primary
// and scattered) on a grid of its own, with its variance from the spread of
// the work units.
//
// A worker scores a unit of histories into doubles of its own; at the unit's
// end its organ sums are kept by unit (and added in unit order at the end),
// and its dose cells are turned into fixed point and added as integers into
// the run's sums, so that the result is the same whichever thread ran which
// unit, and however many there were.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "voxel_grid.h"

// The dose volume's grid: cells of about `cellMm` on each axis, each the
// union of whole world voxels (a world voxel belongs to exactly one cell).
struct DoseCells {
  int nx = 0, ny = 0, nz = 0;
  double size[3] = {0, 0, 0};  // cm: the world voxels per cell times their size
  int per[3] = {1, 1, 1};      // world voxels per cell along each axis (the last cell may hold fewer)
  std::vector<int32_t> ofX, ofY, ofZ;  // world index -> cell index along each axis
  int64_t cells() const { return int64_t(nx) * ny * nz; }
};
DoseCells doseCellsOf(const VoxelGrid& grid, double cellMm);

// One worker's scoring of the unit it runs.
class VoxelUnitTally {
 public:
  VoxelUnitTally(const VoxelGrid& grid, const DoseCells& cells);

  // A deposit in world voxel `voxel` = (i, j, k). Deposits in a row that
  // fall in one cell and organ (a flight's pieces through a cell's voxels)
  // are added up first and go into the tallies together.
  void score(int64_t voxel, int i, int j, int k, float energy, bool primary) {
    const uint16_t organ = organ_[static_cast<size_t>(voxel)];
    const int64_t cell = cells_.ofX[static_cast<size_t>(i)] +
                         int64_t(cells_.nx) * (cells_.ofY[static_cast<size_t>(j)] + int64_t(cells_.ny) * cells_.ofZ[static_cast<size_t>(k)]);
    if (cell != pendingCell_ || organ != pendingOrgan_ || primary != pendingPrimary_) {
      flush();
      pendingCell_ = cell, pendingOrgan_ = organ, pendingPrimary_ = primary;
    }
    pending_ += energy;
  }
  void endHistory();

  // The unit's organ sums (index 0 unused): sum of the histories' energies
  // and of their squares, keV.
  const std::vector<double>& organSum() const { return organSum_; }
  const std::vector<double>& organSquares() const { return organSquares_; }

 private:
  friend class VoxelRunSums;
  void flush() {
    if (pendingCell_ < 0) return;
    if (pendingOrgan_ != 0) {
      if (history_[pendingOrgan_] == 0.0) touchedOrgans_.push_back(pendingOrgan_);
      history_[pendingOrgan_] += pending_;
    }
    const size_t cell = static_cast<size_t>(pendingCell_);
    if (!touched_[cell]) {
      touched_[cell] = 1;
      touchedCells_.push_back(static_cast<uint32_t>(cell));
    }
    (pendingPrimary_ ? primary_ : scattered_)[cell] += pending_;
    pendingCell_ = -1;
    pending_ = 0.0;
  }
  int64_t pendingCell_ = -1;
  uint16_t pendingOrgan_ = 0;
  bool pendingPrimary_ = false;
  double pending_ = 0.0;
  const std::vector<uint16_t>& organ_;
  const DoseCells& cells_;
  std::vector<double> history_;
  std::vector<uint16_t> touchedOrgans_;
  std::vector<double> organSum_, organSquares_;
  std::vector<double> primary_, scattered_;
  std::vector<uint8_t> touched_;
  std::vector<uint32_t> touchedCells_;
};

// The run's sums over its units.
class VoxelRunSums {
 public:
  VoxelRunSums(const VoxelGrid& grid, const DoseCells& cells, int64_t units);

  // Takes a finished unit's tallies and clears them for the next unit.
  void add(int64_t unit, VoxelUnitTally& tally);

  // Fixed point: 2^-20 keV.
  static constexpr double kScale = 1048576.0;

  // The sums in parts, as bytes, for adding another process's into these:
  // part 0 the units' organ sums, parts 1 to 5 the cells' integer sums.
  // Each unit is run by one process, so the organ sums of the units another
  // process ran are 0 here and the addition is exact.
  static constexpr int kParts = 6;
  std::string partBytes(int part) const;
  void addPart(int part, const std::string& bytes);

  int64_t units() const { return units_; }
  // Organ sums over every unit, added in unit order (index 0 unused).
  std::vector<double> organSum() const;
  std::vector<double> organSquares() const;
  // Per cell: the sums of the units' fixed-point totals and their squares,
  // and of the primary's times the scattered's.
  const std::vector<__int128>& primarySum() const { return primarySum_; }
  const std::vector<__int128>& scatteredSum() const { return scatteredSum_; }
  const std::vector<__int128>& primarySquares() const { return primarySquares_; }
  const std::vector<__int128>& scatteredSquares() const { return scatteredSquares_; }
  const std::vector<__int128>& products() const { return products_; }

 private:
  size_t organs_;
  int64_t units_;
  std::vector<double> unitOrganSum_, unitOrganSquares_;  // unit-major
  std::mutex cellsLock_;
  std::vector<__int128> primarySum_, scatteredSum_, primarySquares_, scatteredSquares_, products_;
};
