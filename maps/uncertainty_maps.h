#pragma once
// Maps of the relative statistical uncertainty of the dose: per cell the
// standard uncertainty (1 sigma) over the dose, in per cent. Each kind has
// its own colour scale, from white at 0 % to deep blue at the scale's top
// (a round figure chosen from the kind's own cells), drawn with its legend
// into the lower right corner of the map.
#include <QRgb>
#include <array>

#include "dose_cube.h"

namespace veltaro {
class Picture;
}

// 100 sd / dose; NaN where it is not known: no dose (nothing to be relative
// to), or an uncertainty that is not a finite number from 0 up.
double relativeUncertaintyPercent(double dose, double sd);

// The colour of a relative uncertainty on a scale whose top is `fullScale`
// per cent: white at 0, deep blue at the top and above; a cell whose
// uncertainty is not known is light grey.
QRgb uncertaintyColour(double percent, double fullScale);
inline constexpr QRgb kUnknownUncertaintyColour = 0xffd7d7d7;

// The top of a kind's scale: the smallest of 1, 2, 5, 10, 20, 50, 100, 200 %
// that holds 95 % of the kind's cells with dose (every slab, so that the
// scale stays when another slab is chosen); the few noisiest cells at the
// edge of the beam show as the top colour. NaN when no cell of the kind has
// both dose and a known uncertainty (the total without its own file): its
// cells are grey and its legend says so.
double uncertaintyFullScale(const DoseCube& dose, const DoseCube& sd, int kind);
std::array<double, 3> uncertaintyFullScales(const DoseCube& dose, const DoseCube& sd);

// The three axial maps of one slab (pictures of kinds 0, 1, 2), each cell at
// its four mirror positions, followed by each map's legend: a bar from 0 to
// its scale's top, labelled in per cent.
void drawUncertaintyAxialMaps(const DoseCube& dose, const DoseCube& sd, int slab,
                              const std::array<double, 3>& fullScales,
                              const std::array<veltaro::Picture*, 3>& pictures);

// A legend alone, in the lower right corner of an axial map.
void drawUncertaintyLegend(veltaro::Picture& picture, double fullScale);
