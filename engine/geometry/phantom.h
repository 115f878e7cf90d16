#pragma once
// The chest phantom: a race-track cross-section, 20 cm long, as a grid of cells
// holding tissue codes (1 soft tissue, 2 lung, 3 air).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cell_lookup.h"
#include "interaction_tables.h"

inline constexpr int kTissueSoft = 1;
inline constexpr int kTissueLung = 2;
inline constexpr int kTissueAir = 3;
inline constexpr float kAirDensity = 0.001293f;  // g/cm^3

// A dose region given as a disc across the rotation axis (centre x, y and
// diameter in cm, centred coordinates), taken over the regions' slabs.
struct RegionDisc {
  double x = 0, y = 0, diameter = 0;
};

struct PhantomMap {
  // Tissue code of cell [column 1..120][slab 1..3][row 1..120], column fastest.
  int8_t code[kMaxAxisCells + 1][4][kMaxAxisCells + 1] = {};  // [row][slab][column]
  CellAxis columns;                                           // X, NX cells (`cellWidthX`)
  CellAxis rows;                                              // Y, NY cells (`cellHeightY`)
  CellAxis slabs;                                             // Z, 3 slabs (`slabThickness`)
  float width = 0, halfWidth = 0;                             // cm
  float depth = 0, halfDepth = 0;                             // cm
  float length = 20.0f, halfLength = 10.0f;                   // cm
  float density[4] = {};                                      // g/cm^3 by tissue code 1..3
  // The centre, anterior and lateral regions where a description gives them
  // as discs. A chest phantom has its boxes; a described phantom only the
  // discs its description gives.
  std::array<std::optional<RegionDisc>, 3> regionDiscs;
  bool described = false;
  // A described phantom whose description asks for the chest phantoms' boxes
  // ("regions": "chest boxes") has them as a chest phantom does.
  bool chestBoxes = false;
  // A box standing in air: the beam crosses air between the focus and the
  // box, with this linear attenuation (1/cm) by spectrum bin. The chest
  // phantoms' model starts the photons at the box unattenuated.
  bool airAround = false;
  float airAttenuation[kSpectrumBins + 1] = {};

  int nx() const { return columns.count; }
  int ny() const { return rows.count; }
  int tissue(int ix, int iz, int iy) const { return code[iy][iz][ix]; }
};

// The map file name of a phantom code 1..4 ("" for any other).
const char* phantomMapFile(int phantomCode);

// Reads the map file of `phantomCode` from `directory` and builds the grid.
// Throws InputError naming the file, line and problem.
void loadPhantom(PhantomMap& phantom, int phantomCode, float lungDensity, const std::string& directory = ".");

// How far a phantom is from the mirror symmetry the folded dose grid
// assumes: the map cells (column, row) inside the box whose tissue, in some
// slab, differs from the tissue at their mirror image x -> -x (left-right)
// or y -> -y (top-bottom). Both cells of a differing pair count. The box
// and the cell edges are taken as they are, so a cell partly mirrored onto
// another tissue counts; cells beyond the box's faces are not the phantom.
struct PhantomAsymmetry {
  int leftRight = 0;
  int topBottom = 0;
  bool symmetric() const { return leftRight == 0 && topBottom == 0; }
};
PhantomAsymmetry phantomAsymmetry(const PhantomMap& phantom);
