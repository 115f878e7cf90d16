#include "readout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dose_cube.h"

namespace {

// |v| rounded to a whole cell number, kept inside the cube.
int cellNumber(double v, int last) {
  const long n = std::lround(std::fabs(v));
  return int(std::clamp(n, 1L, long(last)));
}

}  // namespace

std::optional<CellIndex> axialCell(double x, double y, const PhantomOutline& phantom) {
  const double halfWidth = phantom.halfWidth();
  const double halfDepth = phantom.halfDepth();
  if (x < -halfWidth || x > halfWidth || y < -halfDepth || y > halfDepth) return std::nullopt;
  // A described phantom may reach beyond the result's grid, which holds no dose there.
  if (std::fabs(x) > DoseCube::columns || std::fabs(y) > DoseCube::rows) return std::nullopt;
  return CellIndex{cellNumber(x == 0 ? 1 : x, DoseCube::columns), cellNumber(y == 0 ? 1 : y, DoseCube::rows)};
}

std::optional<int> profileColumn(double x, double halfWidth) {
  if (x < -halfWidth || x > halfWidth) return std::nullopt;
  return cellNumber(x == 0 ? 1 : x, DoseCube::columns);
}

std::optional<int> slabForSagittalClick(double x) {
  if (x < -100.0 || x > 100.0) return std::nullopt;
  const double position = planeMarkerPosition(x);
  return std::min(int(std::floor(std::fabs(position) / 5.0)) + 1, DoseCube::slabs);
}

double planeMarkerPosition(double x) { return x == 0 ? 1.0 : x; }

std::string slabRangeText(int slab) { return plainNumber(5.0 * slab - 5.0) + " - " + plainNumber(5.0 * slab); }

std::string plainNumber(double value) {
  if (value == 0) value = 0.0;  // no "-0"
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::array<MapPoint, 4> mirroredPixels(CellIndex cell) {
  const int m = cell.column;
  const int i = cell.row;
  return {MapPoint{m, -i}, MapPoint{-m, -i}, MapPoint{m, i}, MapPoint{-m, i}};
}
