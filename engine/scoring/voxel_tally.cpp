#include "voxel_tally.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

DoseCells doseCellsOf(const VoxelGrid& grid, double cellMm) {
  DoseCells c;
  const int n[3] = {grid.nx, grid.ny, grid.nz};
  int* counts[3] = {&c.nx, &c.ny, &c.nz};
  std::vector<int32_t>* maps[3] = {&c.ofX, &c.ofY, &c.ofZ};
  for (int a = 0; a < 3; ++a) {
    // Whole world voxels per cell, as many as fit in the asked size (at least one).
    // The voxel's size is a float in cm (1 mm is 0.100000001 cm): a
    // tolerance far above its rounding keeps 5 mm from giving 4 voxels of 1 mm.
    const int per = std::max(1, static_cast<int>(std::floor(cellMm / (10.0 * grid.size[a]) + 1e-6)));
    *counts[a] = (n[a] + per - 1) / per;
    c.per[a] = per;
    c.size[a] = per * double(grid.size[a]);
    maps[a]->resize(static_cast<size_t>(n[a]));
    for (int i = 0; i < n[a]; ++i) (*maps[a])[static_cast<size_t>(i)] = i / per;
  }
  return c;
}

VoxelUnitTally::VoxelUnitTally(const VoxelGrid& grid, const DoseCells& cells)
    : organ_(grid.organ),
      cells_(cells),
      history_(grid.organs.size() + 1, 0.0),
      organSum_(grid.organs.size() + 1, 0.0),
      organSquares_(grid.organs.size() + 1, 0.0),
      primary_(static_cast<size_t>(cells.cells()), 0.0),
      scattered_(static_cast<size_t>(cells.cells()), 0.0),
      touched_(static_cast<size_t>(cells.cells()), 0) {}

void VoxelUnitTally::endHistory() {
  flush();
  for (uint16_t organ : touchedOrgans_) {
    const double e = history_[organ];
    organSum_[organ] += e;
    organSquares_[organ] += e * e;
    history_[organ] = 0.0;
  }
  touchedOrgans_.clear();
}

VoxelRunSums::VoxelRunSums(const VoxelGrid& grid, const DoseCells& cells, int64_t units)
    : organs_(grid.organs.size() + 1),
      units_(units),
      unitOrganSum_(static_cast<size_t>(units) * organs_, 0.0),
      unitOrganSquares_(static_cast<size_t>(units) * organs_, 0.0),
      primarySum_(static_cast<size_t>(cells.cells()), 0),
      scatteredSum_(static_cast<size_t>(cells.cells()), 0),
      primarySquares_(static_cast<size_t>(cells.cells()), 0),
      scatteredSquares_(static_cast<size_t>(cells.cells()), 0),
      products_(static_cast<size_t>(cells.cells()), 0) {}

void VoxelRunSums::add(int64_t unit, VoxelUnitTally& t) {
  for (size_t o = 0; o < organs_; ++o) {
    unitOrganSum_[static_cast<size_t>(unit) * organs_ + o] = t.organSum_[o];
    unitOrganSquares_[static_cast<size_t>(unit) * organs_ + o] = t.organSquares_[o];
    t.organSum_[o] = t.organSquares_[o] = 0.0;
  }
  // Integer sums: the order of the cells does not matter.
  std::lock_guard<std::mutex> hold(cellsLock_);
  for (uint32_t cell : t.touchedCells_) {
    const __int128 p = static_cast<__int128>(std::llround(t.primary_[cell] * kScale));
    const __int128 s = static_cast<__int128>(std::llround(t.scattered_[cell] * kScale));
    primarySum_[cell] += p;
    scatteredSum_[cell] += s;
    primarySquares_[cell] += p * p;
    scatteredSquares_[cell] += s * s;
    products_[cell] += p * s;
    t.primary_[cell] = t.scattered_[cell] = 0.0;
    t.touched_[cell] = 0;
  }
  t.touchedCells_.clear();
}

std::vector<double> VoxelRunSums::organSum() const {
  std::vector<double> sum(organs_, 0.0);
  for (int64_t u = 0; u < units_; ++u)
    for (size_t o = 0; o < organs_; ++o) sum[o] += unitOrganSum_[static_cast<size_t>(u) * organs_ + o];
  return sum;
}

std::vector<double> VoxelRunSums::organSquares() const {
  std::vector<double> sum(organs_, 0.0);
  for (int64_t u = 0; u < units_; ++u)
    for (size_t o = 0; o < organs_; ++o) sum[o] += unitOrganSquares_[static_cast<size_t>(u) * organs_ + o];
  return sum;
}

namespace {

template <class T>
std::string bytesOf(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

template <class T>
void addBytes(std::vector<T>& values, const std::string& bytes) {
  if (bytes.size() != values.size() * sizeof(T)) throw std::runtime_error("a process's tallies have another size");
  for (size_t i = 0; i < values.size(); ++i) {
    T other;
    std::memcpy(&other, bytes.data() + i * sizeof(T), sizeof(T));
    values[i] += other;
  }
}

}  // namespace

std::string VoxelRunSums::partBytes(int part) const {
  switch (part) {
    case 0:
      return bytesOf(unitOrganSum_) + bytesOf(unitOrganSquares_);
    case 1:
      return bytesOf(primarySum_);
    case 2:
      return bytesOf(scatteredSum_);
    case 3:
      return bytesOf(primarySquares_);
    case 4:
      return bytesOf(scatteredSquares_);
    default:
      return bytesOf(products_);
  }
}

void VoxelRunSums::addPart(int part, const std::string& bytes) {
  switch (part) {
    case 0: {
      const size_t half = unitOrganSum_.size() * sizeof(double);
      if (bytes.size() != 2 * half) throw std::runtime_error("a process's tallies have another size");
      addBytes(unitOrganSum_, bytes.substr(0, half));
      addBytes(unitOrganSquares_, bytes.substr(half));
      break;
    }
    case 1:
      addBytes(primarySum_, bytes);
      break;
    case 2:
      addBytes(scatteredSum_, bytes);
      break;
    case 3:
      addBytes(primarySquares_, bytes);
      break;
    case 4:
      addBytes(scatteredSquares_, bytes);
      break;
    default:
      addBytes(products_, bytes);
  }
}
