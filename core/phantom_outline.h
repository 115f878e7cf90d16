#pragma once

#include <array>
#include <string_view>

// The chest phantom as the viewer draws it: a race-track cross-section (a
// rectangle of width straightLength and height bodyDepth closed left and
// right by half-circles of diameter bodyDepth) with two half-disc lungs whose
// flat sides lie where the straight part meets the end half-circles.
struct PhantomOutline {
  std::string_view name;  // as printed in the header panel, one trailing blank
  double straightLength;  // cm
  double bodyDepth;       // cm
  double lungRadius;      // cm

  // Half the phantom's width, mm.
  double halfWidth() const { return 5.0 * (straightLength + bodyDepth); }
  // Half the phantom's depth (the end half-circles' radius), mm.
  double halfDepth() const { return 5.0 * bodyDepth; }
};

// Codes 1, 2 and 3 are the adult, 10-year-old and 5-year-old phantoms; every
// other code stands for the 1-year-old.
PhantomOutline phantomOutline(int phantomCode);

// One item of the outline in the axial maps' millimetre units (y grows
// downward on the screen). An arc runs counter-clockwise on the screen from
// startAngle to endAngle (radians, from the direction of increasing x).
struct OutlineItem {
  enum class Kind { Line, Arc } kind;
  double x1, y1, x2, y2;                        // line end points
  double cx, cy, radius, startAngle, endAngle;  // arc
};

// The ten items drawn in grey over each axial map: the two straight edges,
// the body's end arcs, the lungs' flat sides and the lungs' curved sides.
// `pi` is the front end's shared constant (3.14159), so the arcs stop a few
// millionths of a radian short of their quarter points.
std::array<OutlineItem, 10> outlineItems(const PhantomOutline& phantom, double pi);
