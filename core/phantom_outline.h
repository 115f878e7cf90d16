#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct PhantomDescription;
struct PhantomMap;

// One item of the outline in the axial maps' millimetre units (y grows
// downward on the screen). An arc runs counter-clockwise on the screen from
// startAngle to endAngle (radians, from the direction of increasing x); a
// span of a whole turn is a full circle.
struct OutlineItem {
  enum class Kind { Line, Arc } kind;
  double x1, y1, x2, y2;                        // line end points
  double cx, cy, radius, startAngle, endAngle;  // arc
};

// The phantom as the viewer draws it. For the chest phantoms: a race-track
// cross-section (a rectangle of width straightLength and height bodyDepth
// closed left and right by half-circles of diameter bodyDepth) with two
// half-disc lungs whose flat sides lie where the straight part meets the end
// half-circles. For a described phantom, its own outline (`items`) in a box
// whose half sizes are those of halfWidth() and halfDepth().
struct PhantomOutline {
  std::string name;       // as printed in the header panel, one trailing blank
  double straightLength;  // cm
  double bodyDepth;       // cm
  double lungRadius;      // cm
  // A described phantom: `items` is its outline, drawn in place of the chest
  // phantom's; empty when its description could not be read (nothing drawn).
  bool described = false;
  std::vector<OutlineItem> items;

  // Half the phantom's width, mm.
  double halfWidth() const { return 5.0 * (straightLength + bodyDepth); }
  // Half the phantom's depth (the end half-circles' radius), mm.
  double halfDepth() const { return 5.0 * bodyDepth; }
};

// Codes 1, 2 and 3 are the adult, 10-year-old and 5-year-old phantoms; every
// other code stands for the 1-year-old.
PhantomOutline phantomOutline(int phantomCode);

// The ten items drawn in grey over each axial map: the two straight edges,
// the body's end arcs, the lungs' flat sides and the lungs' curved sides.
// `pi` is the front end's shared constant (3.14159), so the arcs stop a few
// millionths of a radian short of their quarter points.
std::array<OutlineItem, 10> outlineItems(const PhantomOutline& phantom, double pi);

// What is drawn over each axial map: a described phantom's own items, else
// the chest phantom's ten.
std::vector<OutlineItem> drawnOutline(const PhantomOutline& phantom, double pi);

// A described phantom built from `description` into `phantom`: its name; a
// circle of the cylinder's diameter when the description is an analytic
// cylinder, otherwise the boundary of the non-air cells of the central slab
// (slab 2, where the beam enters), as horizontal and vertical lines along
// the cell edges, the rotation centre at the box's centre. The half width
// is that of the box, at most the result grid's 16 cm (the profiles end
// there); the half depth that of the box.
PhantomOutline describedOutline(const PhantomDescription& description, const PhantomMap& phantom);

// A described phantom whose description could not be read: named by the
// description's file, nothing drawn, the result grid's half sizes.
PhantomOutline unreadDescribedOutline(std::string_view descriptionFile);
