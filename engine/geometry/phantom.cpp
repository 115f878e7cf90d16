#include "phantom.h"

#include <algorithm>
#include <vector>

#include "input_file.h"
#include "map_file.h"
#include "phantom_dimensions.h"

namespace {

constexpr float kCellSize = 0.2f;                               // cm
constexpr float kSlabThickness[4] = {0.0f, 1.8f, 16.4f, 1.8f};  // cm, slabs 1..3

}  // namespace

const char* phantomMapFile(int phantomCode) {
  return isPhantomCode(phantomCode) ? phantomDimensions(phantomCode).fileName : "";
}

void loadPhantom(PhantomMap& phantom, int phantomCode, float lungDensity, const std::string& directory) {
  if (!isPhantomCode(phantomCode))
    throw InputError("joken.dat", 1, "the phantom code " + std::to_string(phantomCode) + " is not 1..4");
  const PhantomDimensions& size = phantomDimensions(phantomCode);
  phantom.width = size.widthCm();
  phantom.halfWidth = size.halfWidthCm();
  phantom.depth = size.depthCm();
  phantom.halfDepth = size.halfDepthCm();
  phantom.length = 20.0f;
  phantom.halfLength = 10.0f;

  const int nx = size.columns;
  const int ny = size.rows;
  InputFile file(pathInDirectory(directory, size.fileName));
  const auto isTissue = [](int c) { return c >= kTissueSoft && c <= kTissueAir; };
  for (int row = 1; row <= ny; ++row) {
    const std::string_view line = file.nextLine("row " + std::to_string(row) + " of " + std::to_string(ny));
    for (int column = 1; column <= nx; ++column)
      phantom.code[row][2][column] = static_cast<int8_t>(readMapCode(
          file, line, row, column, isTissue, "; a tissue code must be 1 (soft tissue), 2 (lung) or 3 (air)"));
  }

  // The end slabs keep the body outline but hold no lung.
  for (int row = 1; row <= ny; ++row)
    for (int column = 1; column <= nx; ++column) {
      const int8_t centre = phantom.code[row][2][column];
      const int8_t end = centre == kTissueLung ? static_cast<int8_t>(kTissueSoft) : centre;
      phantom.code[row][1][column] = end;
      phantom.code[row][3][column] = end;
    }

  phantom.density[0] = 0.0f;
  phantom.density[kTissueSoft] = 1.0f;
  phantom.density[kTissueLung] = lungDensity;
  phantom.density[kTissueAir] = kAirDensity;

  phantom.rows.count = ny;
  for (int row = 1; row <= ny; ++row) phantom.rows.width[row] = kCellSize;
  phantom.slabs.count = 3;
  for (int slab = 1; slab <= 3; ++slab) phantom.slabs.width[slab] = kSlabThickness[slab];
  phantom.columns.count = nx;
  for (int column = 1; column <= nx; ++column)
    phantom.columns.width[column] = column == (nx + 1) / 2 ? size.centreColumnWidthCm() : kCellSize;

  buildEdges(phantom.columns, phantom.width);
  buildEdges(phantom.rows, phantom.depth);
  buildEdges(phantom.slabs, phantom.length);
}

namespace {

// A piece of an axis inside the box that lies in one cell and whose mirror
// image lies in one cell.
struct MirroredPiece {
  int cell, mirror;
};

// The pieces of [0, size] cut at every cell edge and every edge's mirror
// image; cuts closer than 1e-4 cm (rounding of the edges' sums) are one.
std::vector<MirroredPiece> mirroredPieces(const CellAxis& axis, float size) {
  std::vector<double> cuts = {0.0, double(size)};
  for (int i = 1; i < axis.count; ++i) {
    const double edge = axis.edge[i];
    if (edge > 0 && edge < size) {
      cuts.push_back(edge);
      cuts.push_back(double(size) - edge);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> kept;
  for (double cut : cuts)
    if (kept.empty() || cut - kept.back() > 1e-4) kept.push_back(cut);
  kept.back() = size;
  std::vector<MirroredPiece> pieces;
  for (size_t i = 1; i < kept.size(); ++i) {
    const double middle = 0.5 * (kept[i - 1] + kept[i]);
    pieces.push_back({findCell(axis, float(middle)), findCell(axis, float(double(size) - middle))});
  }
  return pieces;
}

}  // namespace

PhantomAsymmetry phantomAsymmetry(const PhantomMap& phantom) {
  const std::vector<MirroredPiece> across = mirroredPieces(phantom.columns, phantom.width);
  const std::vector<MirroredPiece> down = mirroredPieces(phantom.rows, phantom.depth);
  std::vector<char> leftRight(size_t((kMaxAxisCells + 1) * (kMaxAxisCells + 1)), 0), topBottom(leftRight);
  auto at = [](int column, int row) { return size_t(row * (kMaxAxisCells + 1) + column); };
  auto differs = [&](int column, int row, int otherColumn, int otherRow) {
    for (int slab = 1; slab <= phantom.slabs.count; ++slab)
      if (phantom.tissue(column, slab, row) != phantom.tissue(otherColumn, slab, otherRow)) return true;
    return false;
  };
  for (const MirroredPiece& x : across)
    for (const MirroredPiece& y : down) {
      if (differs(x.cell, y.cell, x.mirror, y.cell)) leftRight[at(x.cell, y.cell)] = 1;
      if (differs(x.cell, y.cell, x.cell, y.mirror)) topBottom[at(x.cell, y.cell)] = 1;
    }
  PhantomAsymmetry asymmetry;
  asymmetry.leftRight = int(std::count(leftRight.begin(), leftRight.end(), 1));
  asymmetry.topBottom = int(std::count(topBottom.begin(), topBottom.end(), 1));
  return asymmetry;
}
