#pragma once

#include <array>
#include <optional>
#include <string>

#include "phantom_outline.h"

// Arithmetic behind the viewer's mouse read-outs. Pointer positions are in
// the pictures' millimetre units, whole numbers at one unit per pixel.

// A dose cell of one axial slab: column 1..160 lateral, row 1..110 front-to-back.
struct CellIndex {
  int column;
  int row;
  bool operator==(const CellIndex&) const = default;
};

// The cell under the pointer at (x, y) of an axial map, or nothing when the
// pointer is outside the rectangle around the phantom's cross-section
// (|x| <= half width, |y| <= half depth, bounds included). The centre lines
// read the first cells.
std::optional<CellIndex> axialCell(double x, double y, const PhantomOutline& phantom);

// The column under the pointer at x of the profile plot (row 1 is the
// profile line), or nothing beyond +-halfWidth mm.
std::optional<int> profileColumn(double x, double halfWidth);

// The slab chosen by a click at x on the sagittal map, or nothing outside
// -100..100 mm (bounds included); +-100 chooses the last slab.
std::optional<int> slabForSagittalClick(double x);

// Where the plane marker goes for a click at x: the centre line itself is
// never marked, a click there marks x = 1.
double planeMarkerPosition(double x);

// The slab's body-axis range in mm, e.g. "0 - 5" for slab 1, "95 - 100" for slab 20.
std::string slabRangeText(int slab);

// A number in its shortest decimal form, minus sign when negative, no
// leading blank, never "-0": -53, 0, 52.8.
std::string plainNumber(double value);

// The four screen positions of a cell in an axial map, in drawing order:
// (m, -i), (-m, -i), (m, i), (-m, i).
struct MapPoint {
  int x;
  int y;
  bool operator==(const MapPoint&) const = default;
};
std::array<MapPoint, 4> mirroredPixels(CellIndex cell);
