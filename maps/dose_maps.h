#pragma once

#include <QRgb>
#include <array>
#include <functional>

#include "dose_cube.h"
#include "phantom_outline.h"

namespace veltaro {
class Picture;
}

// The viewer's colour maps and profile plot, drawn into the retained images
// of its pictures. None of these clears its picture first.

// Axial maps in millimetre units, origin at the phantom's centre, y downward;
// the sagittal map likewise with x along the body axis.
// Left, top, right, bottom of each picture's client area in its own units.
struct PictureScale {
  double left, top, right, bottom;
};
constexpr PictureScale axialMapScale{-203, -178, 202, 179};
constexpr PictureScale sagittalMapScale{-206, -178, 207, 179};
// Profiles: x in mm, y 200 units = 100 %, growing upward.
constexpr PictureScale profilePlotScale{-203, 220, 202, -33};
// Colour bar: 255 units = 100 %, growing upward.
constexpr PictureScale colourScaleScale{0, 262, 10, -7};

void applyScale(veltaro::Picture& picture, const PictureScale& scale);

// The white-to-red bar from 0 % at the bottom to 100 % at the top, with eleven ticks.
void drawColourScale(veltaro::Picture& picture);

// One axial map of one slab coloured cell by cell, each cell set at its
// four mirror positions; `colourOf(column, row)`.
void drawAxialCells(veltaro::Picture& picture, const std::function<QRgb(int column, int row)>& colourOf);
// A sagittal map coloured cell by cell (`colourOf(slab, row)`, column 1),
// mirrored to both sides, with the phantom's depth as a frame.
void drawSagittalCells(veltaro::Picture& picture, const PhantomOutline& phantom,
                       const std::function<QRgb(int slab, int row)>& colourOf);

// The three axial maps of one slab, each cell set at its four mirror
// positions; `pictures` are those of kinds 0 (total), 1 (primary), 2 (scattered).
void drawAxialMaps(const DoseCube& cube, int slab, const std::array<veltaro::Picture*, 3>& pictures);

// The total dose next to the mid-plane along the body axis, mirrored to
// both sides, with the phantom's depth as a frame.
void drawSagittalMap(const DoseCube& cube, const PhantomOutline& phantom, veltaro::Picture& picture);

// Lateral profiles of row 1 (the line through the slab's centre) for the
// three kinds, mirrored, with grid, frame and labels. Returns the half
// width used, mm.
double drawProfilePlot(const DoseCube& cube, int slab, const PhantomOutline& phantom, veltaro::Picture& picture);

// The body and lung outline in grey over each axial map.
void drawPhantomOutline(const PhantomOutline& phantom, double pi, const std::array<veltaro::Picture*, 3>& pictures);
