#pragma once
// The two graphs of a spectrum file in the conditions window.
//
// Spectrum graph: logical x 0..6000 left to right, y 0..2500 top to bottom.
// 30 units a keV from x = 1000 (0 keV) to 5500 (150 keV); fluence 0 at
// y = 2100 and the centre spectrum's maximum at y = 100. Every direction's
// spectrum is drawn as steps, relative to the centre maximum.
//
// Direction graph: logical x -1.8..20.2, y 82 (top) .. -8 (bottom), growing
// upward; distance from the centre 0..20 cm across, filter path 0..80 mm up.
#include "halvit_file.h"
#include "picture.h"

namespace veltaro {

// Sets the logical coordinates, colours and text font of the two areas.
void setUpSpectrumGraph(Picture& picture);
void setUpDirectionGraph(Picture& picture);

void drawSpectrumGraph(Picture& picture, const SpectrumData& spectrum);
void drawDirectionGraph(Picture& picture, const SpectrumData& spectrum);

}  // namespace veltaro
