#pragma once
// The contract between a phantom world and the walks through it. A walk asks
// a world two things: which region holds a point, and, along a straight
// line, how far it is to the boundary of the region the line is in and which
// region lies beyond. Besides those: what fills a region (its material code
// and that material's density), whether a cell belongs to the world, where a
// line from outside enters and leaves it, and what the beam crosses before
// it reaches it.
//
// Everything is resolved at compile time: the walks are templates over a
// type satisfying `World`, a ray is a value the walk keeps in registers, and
// no query allocates. A new kind of world (a voxel grid) is a new type with
// these members; the walks stay as they are.
//
// Two kinds of line ask the distance to the boundary:
//  - a flight (`WorldRay`): a photon's path from a point inside, in the
//    single precision of the photon's position and direction, its path
//    lengths in double precision; it crosses one boundary at a time;
//  - a trace (`WorldTrace`): a line of the computed parts, in double
//    precision about the world's centre (the rotation centre), entering from
//    outside; it passes every boundary up to a path length the caller
//    chooses, so that it can follow planes of its own (the dose grid's)
//    alongside the world's.
#include <concepts>

// A region of a world: the cell of its grid, by its index along each axis
// (x across, y down, z along the rotation axis), counted from 1.
struct WorldCell {
  int ix = 0, iy = 0, iz = 0;
  friend bool operator==(const WorldCell&, const WorldCell&) = default;
};

// A flight through a world from a point in one of its regions. Path lengths
// are counted from the flight's start, in cm.
//   boundary()  the path length at which the flight leaves its current
//               region (infinity when it never does)
//   material()  the material code of the current region
//   cell()      the current region
//   cross()     moves into the region beyond that boundary; false when that
//               lies outside the world (the ray is then spent)
template <class R>
concept WorldRay = requires(R& ray, const R& seen) {
  { seen.boundary() } -> std::same_as<double>;
  { seen.material() } -> std::same_as<int>;
  { seen.cell() } -> std::same_as<WorldCell>;
  { ray.cross() } -> std::same_as<bool>;
};

// A straight line in double precision, in cm about the world's centre: the
// point (x, y, z) and the unit direction (dx, dy, dz).
struct WorldLine {
  double x = 0, y = 0, z = 0;
  double dx = 0, dy = 0, dz = 0;
};

// Where a line crosses the world's bounding box: path lengths from the
// line's point, the entry no earlier than the point itself.
struct WorldSpan {
  double in = 0, out = 0;
  bool hits = false;
};

// A trace through a world along a WorldLine, from where it enters. Path
// lengths are counted from the line's point, in cm.
//   boundary()  the path length at which the trace leaves its current region
//   material()  the material code of the current region
//   passTo(r)   moves past every boundary at or before path length r; false
//               when that leaves the world
template <class T>
concept WorldTrace = requires(T& trace, const T& seen, double r) {
  { seen.boundary() } -> std::same_as<double>;
  { seen.material() } -> std::same_as<int>;
  { trace.passTo(r) } -> std::same_as<bool>;
};

// A world as the walks see it. Points of flights are in the world's own
// coordinates (cm from its lower corner); directions are unit vectors.
//   cellAt(x, y, z)     the region at a point
//   holds(cell)         whether a cell is one of the world's regions
//   material(cell)      its material code: 1 and 2 the scored materials, 3
//                       air (whatever fills a region without a scored
//                       material)
//   density(material)   g/cm^3
//   ray(cell, x, y, z, dx, dy, dz)
//                       the flight from (x, y, z), which lies in `cell`,
//                       along (dx, dy, dz), as a WorldRay
//   mostCrossings()     a bound on the regions one flight can cross, for
//                       walks that guard their loops against rounding
//   span(line)          where a line crosses the bounding box
//   trace(line, span)   the line through the world from its entry, as a
//                       WorldTrace (for a span that hits)
//   standsInAir()       whether the beam crosses air between the focus and
//                       the world; attenuationAround(bin) that air's linear
//                       attenuation (1/cm) at spectrum bin `bin`
template <class W>
concept World = requires(const W& world, const WorldCell& cell, float x, float dx, int material, int bin,
                         const WorldLine& line, const WorldSpan& span) {
  { world.cellAt(x, x, x) } -> std::same_as<WorldCell>;
  { world.holds(cell) } -> std::same_as<bool>;
  { world.material(cell) } -> std::same_as<int>;
  { world.density(material) } -> std::same_as<float>;
  { world.ray(cell, x, x, x, dx, dx, dx) } -> WorldRay;
  { world.mostCrossings() } -> std::same_as<int>;
  { world.span(line) } -> std::same_as<WorldSpan>;
  { world.trace(line, span) } -> WorldTrace;
  { world.standsInAir() } -> std::same_as<bool>;
  { world.attenuationAround(bin) } -> std::same_as<float>;
};
