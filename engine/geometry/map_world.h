#pragma once
// The phantom map as a world (world.h): its regions are the map's cells,
// columns across, rows down and the three slabs along the axis, each holding
// a tissue code. A view: it refers to the map and copies nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_lookup.h"
#include "phantom.h"
#include "world.h"

namespace map_world_detail {

// The cells of one map axis as a ray sees them: cell i spans edge[i-1] to
// edge[i], except that cell 1 reaches down without end (the lookup gives 1
// for every coordinate at or below edge[1]), so a ray never leaves the grid
// through a face at coordinate 0. Each axis keeps the path length at which
// the ray meets its next plane, in double precision from the ray's
// single-precision start and direction.
struct RayAxis {
  const float* edge;
  int cell;      // current index, 1..count
  int count;     // cells on the axis
  int stepBy;    // +1 or -1, 0 for a direction without this component
  int stride;    // distance between neighbouring cells in the code array
  double start;  // coordinate at the start of the ray
  double inverse;
  double next;  // path length (cm) at which the next plane is met

  void init(const CellAxis& axis, int index, int codeStride, float coordinate, float direction) {
    edge = axis.edge;
    cell = index;
    count = axis.count;
    stride = codeStride;
    start = coordinate;
    inverse = 1.0 / static_cast<double>(direction);
    stepBy = direction > 0.0f ? 1 : (direction < 0.0f ? -1 : 0);
    aim();
  }

  void aim() {
    if (stepBy > 0)
      next = (static_cast<double>(edge[cell]) - start) * inverse;
    else if (stepBy < 0 && cell > 1)
      next = (static_cast<double>(edge[cell - 1]) - start) * inverse;
    else
      next = std::numeric_limits<double>::infinity();
  }

  // Moves to the neighbouring cell; false when that leaves the grid (only
  // upward can it: downward, cell 1 has no plane to cross).
  bool advance(int& code) {
    cell += stepBy;
    code += stepBy * stride;
    if (cell > count) return false;
    aim();
    return true;
  }
};

// The cells of one map axis as a trace sees them: cell i spans edge[i-1] to
// edge[i], cell 1 included (a trace enters and leaves through the box's
// faces). The planes lie about the box's centre, and each axis keeps the
// path length from the line's point at which the trace meets its next plane.
struct TraceAxis {
  const float* edge;
  int cell;          // current index; outside 1..count once the trace left
  int count;         // cells on the axis
  int stepBy;        // +1 for a positive direction, else -1
  int stride;        // distance between neighbouring cells in the code array
  double offset;     // half the box along this axis: the centre's coordinate
  double start;      // coordinate of the line's point, about the centre
  double direction;  // component of the line's direction
  double next;       // path length (cm) at which the next plane is met

  void init(const CellAxis& axis, int codeStride, double half, double coordinate, double component, double probe) {
    edge = axis.edge;
    count = axis.count;
    stride = codeStride;
    offset = half;
    start = coordinate;
    direction = component;
    stepBy = component > 0 ? 1 : -1;
    // The cell a little way in from the entry (the entry itself lies on a
    // face, or on a plane within rounding).
    cell = std::clamp(findCellLinear(axis, static_cast<float>(coordinate + probe * component + half)), 1, count);
    aim();
  }

  void aim() {
    next = direction != 0
               ? ((static_cast<double>(stepBy > 0 ? edge[cell] : edge[cell - 1]) - offset) - start) / direction
               : std::numeric_limits<double>::infinity();
  }

  // Moves past the plane ahead when it lies at or before path length r;
  // false when that leaves the grid.
  bool passTo(double r, int& code) {
    if (!(next <= r)) return true;
    cell += stepBy;
    code += stepBy * stride;
    if (cell < 1 || cell > count) return false;
    aim();
    return true;
  }
};

}  // namespace map_world_detail

class MapWorld {
  // Strides of the code array [row][slab][column].
  static constexpr int kColumnStride = 1;
  static constexpr int kSlabStride = kMaxAxisCells + 1;
  static constexpr int kRowStride = 4 * (kMaxAxisCells + 1);

 public:
  explicit MapWorld(const PhantomMap& map) : map_(map) {}

  const PhantomMap& map() const { return map_; }

  WorldCell cellAt(float x, float y, float z) const {
    return {findCell(map_.columns, x), findCell(map_.rows, y), findCell(map_.slabs, z)};
  }

  bool holds(const WorldCell& c) const {
    return !(c.ix < 1 || c.ix > map_.nx() || c.iz < 1 || c.iz > 3 || c.iy < 1 || c.iy > map_.ny());
  }

  // Codes outside 1..3 are taken as air.
  int material(const WorldCell& c) const { return materialOf(map_.tissue(c.ix, c.iz, c.iy)); }

  float density(int material) const { return map_.density[material]; }

  // Each crossing moves one index by one in the ray's direction, so no ray
  // crosses more cells than the grid has along its three axes; twice that
  // leaves room for rounding.
  int mostCrossings() const { return 2 * (kMaxAxisCells + kMaxAxisCells + 3); }

  class Ray {
   public:
    Ray(const PhantomMap& map, const WorldCell& c, float x, float y, float z, float dx, float dy, float dz)
        : codes_(&map.code[0][0][0]), code_(c.iy * kRowStride + c.iz * kSlabStride + c.ix) {
      x_.init(map.columns, c.ix, kColumnStride, x, dx);
      y_.init(map.rows, c.iy, kRowStride, y, dy);
      z_.init(map.slabs, c.iz, kSlabStride, z, dz);
    }

    // The nearest plane, chosen by name rather than through a pointer, so
    // that the three axes can stay in registers; ties go to x, then y.
    double boundary() const {
      double plane = x_.next;
      if (y_.next < plane) plane = y_.next;
      if (z_.next < plane) plane = z_.next;
      return plane;
    }

    int material() const { return materialOf(codes_[code_]); }

    WorldCell cell() const { return {x_.cell, y_.cell, z_.cell}; }

    bool cross() {
      int axis = 0;
      double plane = x_.next;
      if (y_.next < plane) plane = y_.next, axis = 1;
      if (z_.next < plane) axis = 2;
      return axis == 0 ? x_.advance(code_) : (axis == 1 ? y_.advance(code_) : z_.advance(code_));
    }

   private:
    const int8_t* codes_;
    int code_;  // index of the current cell in the code array
    map_world_detail::RayAxis x_, y_, z_;
  };

  Ray ray(const WorldCell& c, float x, float y, float z, float dx, float dy, float dz) const {
    return Ray(map_, c, x, y, z, dx, dy, dz);
  }

  // The box about its centre, slab by slab: a component of the direction
  // that is 0 keeps the line within the box's extent or misses it.
  WorldSpan span(const WorldLine& line) const {
    const double inf = std::numeric_limits<double>::infinity();
    auto slab = [&](double start, double direction, double half, double& lo, double& hi) {
      if (direction == 0) {
        lo = -inf, hi = inf;
        return std::fabs(start) < half;
      }
      const double a = (-half - start) / direction, b = (half - start) / direction;
      lo = std::min(a, b), hi = std::max(a, b);
      return true;
    };
    double xlo, xhi, ylo, yhi, zlo, zhi;
    if (!slab(line.x, line.dx, map_.halfWidth, xlo, xhi) || !slab(line.y, line.dy, map_.halfDepth, ylo, yhi) ||
        !slab(line.z, line.dz, map_.halfLength, zlo, zhi))
      return {};
    WorldSpan crossing;
    crossing.in = std::max({xlo, ylo, zlo, 0.0});
    crossing.out = std::min({xhi, yhi, zhi});
    crossing.hits = crossing.in < crossing.out;
    return crossing;
  }

  class Trace {
   public:
    Trace(const PhantomMap& map, const WorldLine& line, const WorldSpan& span) : codes_(&map.code[0][0][0]) {
      const double probe = span.in + 1e-7 * (span.out - span.in);
      x_.init(map.columns, kColumnStride, map.halfWidth, line.x, line.dx, probe);
      y_.init(map.rows, kRowStride, map.halfDepth, line.y, line.dy, probe);
      z_.init(map.slabs, kSlabStride, map.halfLength, line.z, line.dz, probe);
      code_ = y_.cell * kRowStride + z_.cell * kSlabStride + x_.cell;
    }

    double boundary() const { return std::min(std::min(x_.next, y_.next), z_.next); }

    int material() const { return materialOf(codes_[code_]); }

    bool passTo(double r) {
      // Every axis moves first: an edge or corner is passed in one go.
      const bool inX = x_.passTo(r, code_), inY = y_.passTo(r, code_), inZ = z_.passTo(r, code_);
      return inX && inY && inZ;
    }

   private:
    const int8_t* codes_;
    int code_;  // index of the current cell in the code array
    map_world_detail::TraceAxis x_, y_, z_;
  };

  Trace trace(const WorldLine& line, const WorldSpan& span) const { return Trace(map_, line, span); }

  bool standsInAir() const { return map_.airAround; }
  float attenuationAround(int bin) const { return map_.airAttenuation[bin]; }

 private:
  static int materialOf(int code) { return static_cast<unsigned>(code - 1) < 3u ? code : kTissueAir; }

  const PhantomMap& map_;
};

static_assert(World<MapWorld>);
