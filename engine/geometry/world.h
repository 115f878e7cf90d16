#pragma once
// The contract between a phantom world and the walks through it. A walk asks
// a world two things: which region holds a point (`cellAt`), and, along a
// straight line, how far it is from the start of the line to the boundary of
// the region the line is in, and which region lies beyond (a ray, `Ray`).
// Besides those, what fills a region (its material code and that material's
// density), whether a cell belongs to the world at all, and where a line
// from outside enters it.
//
// Everything is resolved at compile time: the walks are templates over a
// type satisfying `World`, the ray is a value the walk keeps in registers,
// and no query allocates. A new kind of world (a voxel grid) is a new type
// with these members; the walks stay as they are.
#include <concepts>

// A region of a world: the cell of its grid, by its index along each axis
// (x across, y down, z along the rotation axis), counted from 1.
struct WorldCell {
  int ix = 0, iy = 0, iz = 0;
  friend bool operator==(const WorldCell&, const WorldCell&) = default;
};

// A straight line through a world from a point in one of its regions: the
// distance-to-boundary query, asked region after region. Path lengths are
// counted from the line's start, in cm.
//   boundary()  the path length at which the line leaves its current region
//               (infinity when it never does)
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

// A world as the walks see it. Points are in the world's own coordinates
// (cm from its lower corner); directions are unit vectors.
//   cellAt(x, y, z)     the region at a point
//   holds(cell)         whether a cell is one of the world's regions
//   material(cell)      its material code: 1 and 2 the scored materials, 3
//                       air (whatever fills a region without a scored
//                       material)
//   density(material)   g/cm^3
//   ray(cell, x, y, z, dx, dy, dz)
//                       the line from (x, y, z), which lies in `cell`, along
//                       (dx, dy, dz), as a WorldRay
//   mostCrossings()     a bound on the regions one line can cross, for walks
//                       that guard their loops against rounding
template <class W>
concept World = requires(const W& world, const WorldCell& cell, float x, float dx, int material) {
  { world.cellAt(x, x, x) } -> std::same_as<WorldCell>;
  { world.holds(cell) } -> std::same_as<bool>;
  { world.material(cell) } -> std::same_as<int>;
  { world.density(material) } -> std::same_as<float>;
  { world.ray(cell, x, x, x, dx, dx, dx) } -> WorldRay;
  { world.mostCrossings() } -> std::same_as<int>;
};
