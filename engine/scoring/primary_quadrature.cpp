#include "primary_quadrature.h"
#include "primary_rays.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "dose_grid.h"
#include "interactions.h"
#include "map_world.h"
#include "mass_kernels.h"
#include "run_plan.h"
#include "source.h"
#include "thread_pool.h"
#include "transport.h"

namespace {

// The part of every value stated as error beyond the bounds and estimates.
// Against the fine reference computation on the same fan nodes, some cells
// well inside the body differed by up to 1E-4 of their value on a 5 cm beam
// and 2.7E-4 on a 10 cm beam, up to twice what the bounds and the slab
// estimate gave (growing with the cone; its source is not pinned down); the
// floor covers that with some room.
constexpr double kRelativeErrorFloor = 2e-4;

constexpr size_t kPlaneCells = size_t{kDoseAxial} * kDoseDepth * kDoseLateral;

// The integrals from 0 to c of k = 1 / cos - 1 and of k^2: gd^-1(c) - c =
// ln(sec c + tan c) - c and tan c - 2 gd^-1(c) + c, by their series where c
// is small (the closed forms would cancel most of their digits there).
double secantExcess(double c) {
  if (c < 0.1) {
    const double c2 = c * c;
    return c * c2 * (1.0 / 6 + c2 * (1.0 / 24 + c2 * (61.0 / 5040 + c2 * 277.0 / 72576)));
  }
  return std::log(1.0 / std::cos(c) + std::tan(c)) - c;
}

double secantExcessSquared(double c) {
  if (c < 0.1) {
    const double c2 = c * c;
    return c * c2 * c2 * (1.0 / 20 + c2 * (5.0 / 168 + c2 * (41.0 / 2880 + c2 * 0.0063319)));
  }
  return std::tan(c) - 2 * std::log(1.0 / std::cos(c) + std::tan(c)) + c;
}

// The same integrals with the rectangle field's weight cos c (its directions
// uniform per solid angle): from 0 to c of cos = sin c, of k cos = c - sin c
// and of k^2 cos = gd^-1(c) - 2 c + sin c, by their series where c is small.
double sineOf(double c) { return std::sin(c); }

double cosineExcess(double c) {
  if (c < 0.1) {
    const double c2 = c * c;
    return c * c2 * (1.0 / 6 - c2 * (1.0 / 120 - c2 * (1.0 / 5040 - c2 / 362880)));
  }
  return c - std::sin(c);
}

double cosineExcessSquared(double c) {
  if (c < 0.1) {
    const double c2 = c * c;
    return c * c2 * c2 * (1.0 / 20 + c2 * (1.0 / 84 + c2 * (11.0 / 2880 + c2 * 421.0 / 332640)));
  }
  return std::log(1.0 / std::cos(c) + std::tan(c)) - 2 * c + std::sin(c);
}

// atan(t) for 0 <= t: by its series where t is small (to 1E-13 below 0.1).
double smallAtan(double t) {
  if (t >= 0.1) return std::atan(t);
  const double t2 = t * t;
  return t * (1 - t2 * (1.0 / 3 - t2 * (1.0 / 5 - t2 * (1.0 / 7 - t2 * (1.0 / 9 - t2 / 11)))));
}

// The bins that run histories, with what a unit-weight ray of each scores per
// unit length per unit density at the phantom's entry (N_b k_b) and its mass
// attenuation.
struct BinTerms {
  std::vector<int> bin;
  std::vector<double> deposit;  // N_b k_b
  std::vector<double> tau;      // cm^2/g
};

// The bins that run histories at historiesAt(planned).
BinTerms binTerms(const RunConditions& conditions, const InteractionTables& tables, const ElectronEnergyTable& electron,
                  const std::function<int64_t(int64_t)>& historiesAt) {
  BinTerms terms;
  forEachBin(conditions, [&](int bin, int64_t planned) {
    const int64_t n = historiesAt(planned);
    if (n <= 0) return;
    const float energy = 0.5f * static_cast<float>(bin);
    const InteractionData data = interactionData(tables, energy);
    terms.bin.push_back(bin);
    terms.deposit.push_back(static_cast<double>(n) * expectedDepositPerLength(data, electron, energy));
    terms.tau.push_back(data.total);
  });
  return terms;
}

// The spacing of the mass-thickness nodes: close enough that the softest bin
// that matters falls by at most a factor e^-0.5 from one node to the next
// (at most 0.05 g/cm^2).
double massStep(const BinTerms& terms) {
  double total = 0, steepest = 0;
  for (double d : terms.deposit) total += d;
  for (size_t b = 0; b < terms.bin.size(); ++b)
    if (terms.deposit[b] > 1e-6 * total) steepest = std::max(steepest, terms.tau[b]);
  return std::min(0.05, 0.5 / std::max(steepest, 1e-3));
}

// The largest mass thickness a ray can cross in the box.
double largestMass(const PhantomMap& phantom) {
  const double diagonal = 2.0 * std::hypot(phantom.halfWidth, phantom.halfDepth);
  double densest = 0;
  for (int tissue = 1; tissue <= 3; ++tissue) densest = std::max<double>(densest, phantom.density[tissue]);
  return diagonal * densest * 1.01;
}

// H and G over the mass thickness m = j h, j = 0..count-1, for one fan angle.
struct MassTable : NodeTable {
  // H(m) by cubic Hermite interpolation (H' = G), G(m) and G'(m) linearly.
  void at(double m, double& Hm, double& Gm, double& slopeM) const {
    const double s = m / h;
    size_t j = static_cast<size_t>(s);
    if (j + 1 >= H.size()) j = H.size() - 2;
    const double t = s - static_cast<double>(j);
    const double t2 = t * t, t3 = t2 * t;
    Hm = (2 * t3 - 3 * t2 + 1) * H[j] + (t3 - 2 * t2 + t) * h * G[j] + (-2 * t3 + 3 * t2) * H[j + 1] +
         (t3 - t2) * h * G[j + 1];
    Gm = G[j] + t * (G[j + 1] - G[j]);
    slopeM = slope[j] + t * (slope[j + 1] - slope[j]);
  }
};

// The kernels of the bins' terms; (1 - e) / tau without cancellation for
// small tau m.
MassKernels massKernels(const BinTerms& terms, double h, double largest) {
  return ::massKernels(terms.tau, h, largest, [](double tau, double m) {
    return tau * m < 1e-5 ? m * (1 - 0.5 * tau * m) : -std::expm1(-tau * m) / tau;
  });
}

void fillTable(const MassKernels& k, const std::vector<double>& weights, MassTable& table) {
  fillNodeTable<false>(k, weights, table);
  // G' only scales the cone's second-order term: differences of G serve.
  const size_t last = k.nodes - 1;
  for (size_t j = 1; j < last; ++j) table.slope[j] = (table.G[j + 1] - table.G[j - 1]) / (2 * k.h);
  table.slope[0] = (table.G[1] - table.G[0]) / k.h;
  table.slope[last] = (table.G[last] - table.G[last - 1]) / k.h;
}

struct Setup {
  const RunConditions& conditions;
  const InteractionTables& tables;
  const PhantomMap& phantom;
  MapWorld world;  // the phantom as the rays walk it
  BinTerms terms;  // every focus position runs the same histories of each bin
  MassKernels kernels;
  std::vector<FocusPosition> foci;
  DoseLimits limits;
  int nodes = 0;     // fan nodes, even
  double scale = 0;  // weight of one node and the cone's density: 1 / (N C), or 1 / N without a cone
  double tanCone = 0;
  // The rectangle field: a fan node's weight (fan / N) / Omega with the
  // elevation's weight cos c up to atan(k cos(fan angle)), k = V / FCD.
  bool rectangle = false;
  double rectangleScale = 0;
};

// The cone of one fan node: its largest angle, that angle's tangent, and the
// weight of the node and the cone's density.
struct ConeRange {
  double top = 0, tanTop = 0, scale = 0;
};

ConeRange coneOf(const Setup& s, double fan) {
  if (!s.rectangle) return {s.conditions.coneHalfAngle, s.tanCone, s.scale};
  const double tanTop = s.conditions.rectangleSlope * std::cos(fan);
  return {std::atan(tanTop), tanTop, s.rectangleScale};
}

// The error of putting the whole piece in the slabs of its middle, where it
// matters: at the slab in which the cone ends and the one above. There the
// share w(r) of the cone angles that put the point at distance r in a slab
// has a kink (at r = 0.5 j / tan C) and, near it, a large relative slope, so
// the middle's share can differ from the piece's mean share by a good part of
// it (the slabs below share the piece between them to about 1E-5 of a slab's
// part, counted in the relative error). Per slab: the midpoint rule's error
// estimated from the trapezoid rule, 2 |(w_a + w_b) / 2 - w_mid| (six times
// the smooth integrand's estimate: a kink within the piece can reach 1.5
// times that, and the comparison with the fine computation found cells at
// twice the smaller figure), and twice the shift of the piece's deposit
// towards its entry by attenuation, tau rho L^2 / 12, times the slope of w.
template <class AddEdge>
void scoreEdgeError(const Setup& s, const ConeRange& range, double ra, double rb, double f0, double rho,
                    double slopeOverG, int edge, double edgeLow, AddEdge&& addEdge) {
  const double cone = range.top;
  // The cone's weight below an angle: uniform (the arc) or cos c (the rectangle).
  auto span = [&](double c) { return s.rectangle ? sineOf(c) : c; };
  const double length = rb - ra;
  auto reach = [&](int plane, double inverseR) {  // cone angle of plane z = 0.5 plane, at most the cone's
    const double t = 0.5 * plane * inverseR;
    return plane == 0 ? 0.0 : (t >= range.tanTop ? cone : smallAtan(t));
  };
  const double shift = std::fabs(slopeOverG) * rho * length * length / 12;
  // Planes edge, edge + 1, edge + 2 at r_a, r_b and the middle: at the middle
  // (and so nearer the focus) the cone ends below plane edge + 1.
  const double inverseA = 1 / ra, inverseB = 1 / rb;
  const double a[3] = {reach(edge, inverseA), cone, cone};
  const double b[3] = {reach(edge, inverseB), reach(edge + 1, inverseB), reach(edge + 2, inverseB)};
  const double m[3] = {edgeLow, cone, cone};
  for (int p = 0; p < 2 && edge + p < kDoseAxial; ++p) {
    const double wa = span(a[p + 1]) - span(a[p]), wb = span(b[p + 1]) - span(b[p]), wm = span(m[p + 1]) - span(m[p]);
    const double error = 2 * std::fabs(0.5 * (wa + wb) - wm) + 2 * std::fabs(wb - wa) * shift / length;
    if (error > 0) addEdge(edge + p, range.scale * std::fabs(f0) * error);
  }
}

// The piece from r_a to r_b (distance from the focus across the axis) of a
// ray in dose column (ia, iy), mass thickness m_a to m_b at c = 0, density
// rho: its expected score in each dose slab its cone angles reach.
template <class Add, class AddEdge>
void scorePiece(const Setup& s, const ConeRange& range, const MassTable& table, double ra, double rb, double ma,
                double mb, double rho, Add&& add, AddEdge&& addEdge) {
  // At cone angle c the mass thickness is m (1 + k), k = 1 / cos c - 1, and
  // H(m (1 + k)) = H(m) + G(m) m k + G'(m) m^2 k^2 / 2 + O(k^3): the piece
  // scores f0 + f1 k + f2 k^2, to about k^3 ((tau m)^3 / 6 - (tau m)^2 / 2)
  // of itself (7E-6 for tau m = 8 at the middle slab's largest cone angle,
  // 0.1 rad; 4E-8 at the 5 cm beam's 0.042 rad).
  double Ha, Ga, Sa, Hb, Gb, Sb;
  table.at(ma, Ha, Ga, Sa);
  table.at(mb, Hb, Gb, Sb);
  const double f0 = (Hb - Ha) / rho;
  const double f1 = (mb * Gb - ma * Ga) / rho;
  const double f2 = 0.5 * (mb * mb * Sb - ma * ma * Sa) / rho;
  const double cone = range.top;
  if (!(cone > 0)) {
    add(0, range.scale * f0);
    return;
  }
  const double r = 0.5 * (ra + rb);
  const double perSlab = 0.5 / r;
  // The cone's weight over [0, c] and its first two moments in k: uniform
  // (the arc) or cos c (the rectangle).
  auto span = [&](double c) { return s.rectangle ? sineOf(c) : c; };
  auto excess = [&](double c) { return s.rectangle ? cosineExcess(c) : secantExcess(c); };
  auto squared = [&](double c) { return s.rectangle ? cosineExcessSquared(c) : secantExcessSquared(c); };
  double low = 0, lowSpan = 0, lowExcess = 0, lowSquared = 0;
  int edge = -1;  // the slab in which the cone ends, and its lowest angle
  double edgeLow = 0;
  for (int k = 0; k < kDoseAxial; ++k) {
    if (!(low < cone)) break;
    const double t = perSlab * (k + 1);
    if (t >= range.tanTop) edge = k, edgeLow = low;
    const double high = t >= range.tanTop ? cone : smallAtan(t);
    const double highSpan = span(high), highExcess = excess(high), highSquared = squared(high);
    add(k, range.scale *
               (f0 * (highSpan - lowSpan) + f1 * (highExcess - lowExcess) + f2 * (highSquared - lowSquared)));
    low = high;
    lowSpan = highSpan;
    lowExcess = highExcess;
    lowSquared = highSquared;
  }
  if (edge >= 0) scoreEdgeError(s, range, ra, rb, f0, rho, (Sa + Sb) / (Ga + Gb), edge, edgeLow, addEdge);
}

// The ray of fan angle `fan` from `part` across the axis: its direction and
// the distances from the focus at which it enters and leaves the box.
struct RayAcross {
  double xs, ys, dx, dy;
  double in = 0, out = 0;
  bool hits = false;
  // The ray as a line through the world, in the plane through the centre.
  WorldLine line() const { return {xs, ys, 0.0, dx, dy, 0.0}; }
};

RayAcross rayAcross(const Setup& s, const FocusPosition& focus, double fan) {
  const double t = s.conditions.focusDistance * std::tan(fan);
  RayAcross ray{focus.xs, focus.ys, t * focus.cosAngle - focus.xs, t * focus.sinAngle - focus.ys};
  const double norm = std::hypot(ray.dx, ray.dy);
  ray.dx /= norm, ray.dy /= norm;
  const WorldSpan span = s.world.span(ray.line());
  if (!span.hits) return ray;
  ray.in = span.in, ray.out = span.out, ray.hits = true;
  return ray;
}

// Traces `ray` through the world and the dose columns and hands every piece
// of soft tissue or lung to piece(r_a, r_b, m_a, m_b, rho, column), column the
// dose column's index in a dose plane. The world gives the distance to each
// of its boundaries; the dose columns' planes are followed alongside.
template <class Piece>
void traceRay(const Setup& s, const RayAcross& ray, Piece&& piece) {
  if (!ray.hits) return;
  const double xs = ray.xs, ys = ray.ys, dx = ray.dx, dy = ray.dy;
  double r = ray.in;
  const double end = ray.out;
  auto trace = s.world.trace(ray.line(), {ray.in, ray.out, true});

  // The dose columns at the start, found a little way in.
  const double probe = r + 1e-7 * (end - r);
  int cx = static_cast<int>(std::floor(10.0 * (xs + probe * dx)));
  int cy = static_cast<int>(std::floor(10.0 * (ys + probe * dy)));
  const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
  auto reach = [](double plane, double start, double direction) {
    return direction != 0 ? (plane - start) / direction : std::numeric_limits<double>::infinity();
  };
  double m = 0;
  while (r < end) {
    const double doseX = reach(0.1 * (dx > 0 ? cx + 1 : cx), xs, dx);
    const double doseY = reach(0.1 * (dy > 0 ? cy + 1 : cy), ys, dy);
    // A plane met at the start of the piece (or, by rounding, just behind
    // it) gives a piece of no length; its axis moves on all the same.
    const double next = std::max(r, std::min({trace.boundary(), doseX, doseY, end}));
    const int tissue = trace.material();
    const double rho = s.world.density(tissue);
    const double mNext = m + rho * (next - r);
    const int ia = cx >= 0 ? cx + 1 : -cx, id = cy >= 0 ? cy + 1 : -cy;
    if ((tissue == kTissueSoft || tissue == kTissueLung) && next > r && ia <= s.limits.lateral &&
        id <= s.limits.depth) {
      const size_t column = static_cast<size_t>(id - 1) * kDoseLateral + static_cast<size_t>(ia - 1);
      piece(r, next, m, mNext, rho, column);
    }
    m = mNext;
    r = next;
    if (r >= end) break;
    const bool inside = trace.passTo(next);
    if (doseX <= next) cx += stepX;
    if (doseY <= next) cy += stepY;
    if (!inside) break;
  }
}

// Each bin's weight N_b w_b k_b for the rays of fan angle `fan`.
void rayWeights(const Setup& s, double fan, std::vector<double>& weights) {
  const float u = std::fabs(static_cast<float>(s.conditions.focusDistance) * std::tan(static_cast<float>(fan)));
  weights.resize(s.terms.bin.size());
  for (size_t b = 0; b < s.terms.bin.size(); ++b)
    weights[b] = s.terms.deposit[b] * filtrationWeight(s.conditions, s.tables, u, s.terms.bin[b]);
}

// Bounds on the relative error of a piece, for the rays of one fan angle
// (bin weights `weights`).
struct InterpolationBounds {
  double hermite = 0;  // H by cubic Hermite interpolation
  double series = 0;   // the cone angle's series with G and G' interpolated
};

// Per bin: e^(tau h), and e^(-tau m_i) at the nine mass thicknesses m_i
// (bin-major) at which the series is bounded.
struct BoundKernels {
  std::vector<double> growth, transmitted;
};

constexpr int kBoundPoints = 9;

double boundMass(const Setup& s, int i) {
  return s.kernels.h * static_cast<double>(s.kernels.nodes - 1) * i / (kBoundPoints - 1);
}

BoundKernels boundKernels(const Setup& s) {
  BoundKernels k;
  for (size_t b = 0; b < s.terms.bin.size(); ++b) {
    k.growth.push_back(std::exp(s.terms.tau[b] * s.kernels.h));
    for (int i = 0; i < kBoundPoints; ++i) k.transmitted.push_back(std::exp(-s.terms.tau[b] * boundMass(s, i)));
  }
  return k;
}

InterpolationBounds interpolationBounds(const Setup& s, const BoundKernels& kernels,
                                        const std::vector<double>& weights) {
  const BinTerms& terms = s.terms;
  const double h = s.kernels.h;
  InterpolationBounds bounds;
  // Cubic Hermite interpolation of H (H' = G) errs in its slope by at most
  // sqrt(3) / 216 h^3 max |G'''| over the node interval; with G''' at the
  // interval's start, that is at most sqrt(3) / 216 h^3 E[tau^3 e^(tau h)] G
  // at m, E the mean over the bins weighted by their G at m. That mean is
  // largest at m = 0 (attenuation takes the harder bins' side), and the
  // piece's error, the integral of the slope's, is at most this part of it.
  double sum = 0, sumCubed = 0;
  for (size_t b = 0; b < terms.bin.size(); ++b) {
    const double tau = terms.tau[b];
    sum += weights[b];
    sumCubed += weights[b] * tau * tau * tau * kernels.growth[b];
  }
  if (!(sum > 0)) return bounds;
  bounds.hermite = std::sqrt(3.0) / 216 * h * h * h * sumCubed / sum;
  // The series f0 + f1 k + f2 k^2 in k = 1 / cos c - 1 leaves out the terms
  // from k^3 on: at most k^3 / 6 E[3 (tau m)^2 + (1 + k) (tau m)^3] of the
  // piece. f1 = [m G] takes G interpolated linearly (its error and its
  // slope's at most h^2 / 8 and h / 2 times G''), f2 = [m^2 G'] / 2 the
  // central differences of G interpolated linearly (at most 7 h^2 / 24 and
  // h / 2 times G'''): they err by k (h^2 / 8 + m h / 2) E[tau^2 e^(tau h)]
  // and k^2 (7 m h^2 / 24 + m^2 h / 4) E[tau^3 e^(tau h)] of the piece. Taken
  // at k of the cone's edge, at nine mass thicknesses up to the table's end.
  const double cone = s.conditions.coneHalfAngle;
  if (!(cone > 0)) return bounds;
  const double k = 1 / std::cos(cone) - 1;
  for (int i = 0; i < kBoundPoints; ++i) {
    const double m = boundMass(s, i);
    double weight = 0, truncated = 0, linear = 0, differenced = 0;
    for (size_t b = 0; b < terms.bin.size(); ++b) {
      const double tau = terms.tau[b], x = tau * m * (1 + k);
      const double w = weights[b] * kernels.transmitted[b * kBoundPoints + static_cast<size_t>(i)];
      const double grow = kernels.growth[b];
      weight += w;
      truncated += w * x * x * (3 + (1 + k) * x);
      linear += w * tau * tau * grow;
      differenced += w * tau * tau * tau * grow;
    }
    if (!(weight > 0)) break;
    const double bound = (k * k * k / 6 * truncated + k * (h * h / 8 + m * h / 2) * linear +
                          k * k * (7 * m * h * h / 24 + m * m * h / 4) * differenced) /
                         weight;
    bounds.series = std::max(bounds.series, bound);
  }
  return bounds;
}

// Below the slab in which the cone ends, each slab plane shares a piece
// between the slabs by the cone angle that puts the piece's middle on it,
// where the piece's deposit is spread over its length L and leans towards its
// entry by attenuation (its mean distance shifted by tau rho L^2 / 12, tau
// the weighted mean attenuation, largest at the entry). At slab plane i the
// cone angles move by 0.5 i / r^2 times that shift and by about 0.5 i L^2 /
// (6 r^3) for the curvature of atan; a slab's cone angles span 0.5 / r, and
// its two planes move the same way, so a slab gains or loses at most
// (tau rho L^2 / 12 + L^2 / (6 r)) / r of its part (counted twice here).
double slabShareBound(const Setup& s) {
  const double cone = s.conditions.coneHalfAngle;
  if (!(cone > 0)) return 0;
  double sum = 0, sumTau = 0;
  for (size_t b = 0; b < s.terms.bin.size(); ++b) {
    sum += s.terms.deposit[b];
    sumTau += s.terms.deposit[b] * s.terms.tau[b];
  }
  if (!(sum > 0)) return 0;
  const double densest = std::max<double>(s.phantom.density[kTissueSoft], s.phantom.density[kTissueLung]);
  const double length = 0.1 * std::sqrt(2.0);  // the longest piece in a dose column
  const double nearest = s.conditions.focusDistance - std::hypot(s.phantom.halfWidth, s.phantom.halfDepth);
  return 2 * (sumTau / sum * densest * length * length / 12 + length * length / (6 * nearest)) / nearest;
}

// 1.5 times the largest |full - half| among the 5 x 5 cells about each cell in
// its slab (the grid folded at x = y = 0: the first cell's neighbour across
// the axis is itself).
std::vector<double> neighbourhoodFanError(const std::vector<double>& full, const std::vector<double>& half) {
  std::vector<double> error(full.size(), 0.0);
  auto index = [](int iz, int iy, int ia) {
    return (static_cast<size_t>(iz) * kDoseDepth + static_cast<size_t>(iy)) * kDoseLateral + static_cast<size_t>(ia);
  };
  for (int iz = 0; iz < kDoseAxial; ++iz)
    for (int iy = 0; iy < kDoseDepth; ++iy)
      for (int ia = 0; ia < kDoseLateral; ++ia) {
        double largest = 0;
        for (int y = std::max(iy - 2, 0); y <= std::min(iy + 2, kDoseDepth - 1); ++y)
          for (int a = std::max(ia - 2, 0); a <= std::min(ia + 2, kDoseLateral - 1); ++a)
            largest = std::max(largest, std::fabs(full[index(iz, y, a)] - half[index(iz, y, a)]));
        error[index(iz, iy, ia)] = 1.5 * largest;
      }
  return error;
}

// The sums of one block of fan nodes: the full rule and every second node.
struct BlockSums {
  std::vector<double> full = std::vector<double>(kPlaneCells, 0.0);
  std::vector<double> half = std::vector<double>(kPlaneCells, 0.0);
  // The slab assignment's estimated error; the largest Hermite and series
  // bounds of the block's fan angles.
  std::vector<double> edge = std::vector<double>(kPlaneCells, 0.0);
  double hermite = 0, series = 0;
};

}  // namespace

std::string primaryQuadratureProblem(const RunConditions& c, const PhantomMap& phantom) {
  const double reach = std::tan(static_cast<double>(c.coneHalfAngle)) *
                       (c.focusDistance + std::hypot(phantom.halfWidth, phantom.halfDepth));
  const double middleTop = phantom.slabs.edge[2] - phantom.halfLength;
  if (!(reach < middleTop))
    return "the beam reaches beyond the middle slab of the phantom, where the map changes along the axis";
  if (!(c.focusDistance > std::hypot(phantom.halfWidth, phantom.halfDepth)))
    return "the focus lies within the phantom's reach";
  return "";
}

int primaryFanNodes(const RunConditions& c, const PhantomMap& phantom, double spacing) {
  const double far = c.focusDistance + std::hypot(phantom.halfWidth, phantom.halfDepth);
  const double n = std::ceil(c.fanAngle * far / spacing / 2.0);
  return 2 * static_cast<int>(std::clamp(n, 1.0, 1e7));
}

namespace {

// Fills in the rule of `s`: the bins that run histories with their tables,
// the focus positions, the fan nodes and the weights. False when no bin runs
// histories (nothing to compute).
bool prepareRule(Setup& s, const ElectronEnergyTable& electron, const std::function<int64_t(int64_t)>& historiesAt,
                 double spacing) {
  const RunConditions& conditions = s.conditions;
  s.terms = binTerms(conditions, s.tables, electron, historiesAt);
  if (s.terms.bin.empty()) return false;
  s.kernels = massKernels(s.terms, massStep(s.terms), largestMass(s.phantom));
  for (int part = 1; part <= kFocusPositions; ++part) s.foci.push_back(placeFocus(conditions.focusDistance, part));
  s.nodes = primaryFanNodes(conditions, s.phantom, spacing);
  const double cone = conditions.coneHalfAngle;
  s.scale = 1.0 / (static_cast<double>(s.nodes) * (cone > 0 ? cone : 1.0));
  s.tanCone = std::tan(cone);
  if (conditions.field == BeamField::Rectangle) {
    // Omega, the solid angle of the pyramid's half z >= 0.
    const double u = conditions.halfWidthRotation, v = conditions.halfWidthAxial, d = conditions.focusDistance;
    const double omega = 2.0 * std::atan(u * v / (d * std::sqrt(d * d + u * u + v * v)));
    s.rectangle = true;
    s.rectangleScale = static_cast<double>(conditions.fanAngle) / static_cast<double>(s.nodes) / omega;
  }
  return true;
}

// The fan angle of node j: the midpoint of its share of the fan.
double fanAngleOf(const Setup& s, int j) {
  const double fan = s.conditions.fanAngle;
  return -0.5 * fan + (j + 0.5) * fan / s.nodes;
}

// A fan node's tables: the bins' weights, and H and G over the mass
// thickness from the box's edge on (each ray's own when the phantom stands
// in air).
struct NodeTables {
  std::vector<double> weights, inAirWeights;
  MassTable table, inAir;
};

// The rays of fan node j from every focus position: every piece's expected
// score added to the full rule's sums (and, for an even node, twice to the
// half rule's), and the slab assignment's error to the edge sums.
void traceNode(const Setup& s, int j, NodeTables& tables, BlockSums& sums) {
  const bool even = j % 2 == 0;
  const ConeRange range = coneOf(s, fanAngleOf(s, j));
  for (const FocusPosition& focus : s.foci) {
    const RayAcross ray = rayAcross(s, focus, fanAngleOf(s, j));
    if (!ray.hits) continue;
    const MassTable* rayTable = &tables.table;
    if (s.world.standsInAir()) {
      // The air on the way to the box: each bin's transmission over the
      // distance to the entry across the axis (at the cone's largest angle
      // the path is longer by 1 / cos c, which changes the transmission by
      // less than 1E-4).
      tables.inAirWeights = tables.weights;
      for (size_t b = 0; b < s.terms.bin.size(); ++b)
        tables.inAirWeights[b] *= std::exp(-static_cast<double>(s.world.attenuationAround(s.terms.bin[b])) * ray.in);
      fillTable(s.kernels, tables.inAirWeights, tables.inAir);
      rayTable = &tables.inAir;
    }
    traceRay(s, ray, [&](double ra, double rb, double ma, double mb, double rho, size_t column) {
      scorePiece(
          s, range, *rayTable, ra, rb, ma, mb, rho,
          [&](int k, double amount) {
            const size_t cell = static_cast<size_t>(k) * kDoseDepth * kDoseLateral + column;
            sums.full[cell] += amount;
            if (even) sums.half[cell] += 2 * amount;
          },
          [&](int k, double error) {
            sums.edge[static_cast<size_t>(k) * kDoseDepth * kDoseLateral + column] += error;
          });
    });
  }
}

// Block `block` of `blocks`: its pairs of fan nodes j and N - 1 - j, which
// have fan angles of opposite sign and the same filtration, so share a table.
void traceBlock(const Setup& s, const BoundKernels& boundTables, int block, int blocks, BlockSums& sums) {
  const int pairs = s.nodes / 2;
  NodeTables tables;
  tables.weights.resize(s.terms.bin.size());
  for (int p = pairs * block / blocks; p < pairs * (block + 1) / blocks; ++p) {
    rayWeights(s, fanAngleOf(s, p), tables.weights);
    const InterpolationBounds bounds = interpolationBounds(s, boundTables, tables.weights);
    sums.hermite = std::max(sums.hermite, bounds.hermite);
    sums.series = std::max(sums.series, bounds.series);
    if (!s.world.standsInAir()) fillTable(s.kernels, tables.weights, tables.table);
    for (int j : {p, s.nodes - 1 - p}) traceNode(s, j, tables, sums);
  }
}

// Adds the blocks' sums to the result in block order, whichever worker
// finished which first, so that the sums are the same on any thread count.
class BlocksInOrder {
 public:
  BlocksInOrder(int blocks, PrimaryQuadrature& result) : finished_(static_cast<size_t>(blocks)), result_(result) {}

  void add(int block, std::unique_ptr<BlockSums> sums) {
    const std::lock_guard<std::mutex> guard(lock_);
    finished_[static_cast<size_t>(block)] = std::move(sums);
    while (added_ < finished_.size() && finished_[added_]) {
      const BlockSums& b = *finished_[added_];
      for (size_t i = 0; i < kPlaneCells; ++i) {
        result_.value[i] += b.full[i];
        result_.halfRule[i] += b.half[i];
        result_.slabError[i] += b.edge[i];
      }
      hermite_ = std::max(hermite_, b.hermite);
      series_ = std::max(series_, b.series);
      finished_[added_].reset();
      ++added_;
    }
  }

  // The largest Hermite and series bounds of every block's fan angles.
  double hermite() const { return hermite_; }
  double series() const { return series_; }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<BlockSums>> finished_;
  size_t added_ = 0;
  PrimaryQuadrature& result_;
  double hermite_ = 0, series_ = 0;
};

}  // namespace

PrimaryQuadrature expectedPrimaryDose(const RunConditions& conditions, const InteractionTables& tables,
                                      const PhantomMap& phantom, const ElectronEnergyTable& electron,
                                      const std::function<int64_t(int64_t)>& historiesAt, int threads, double spacing,
                                      const ThreadStarter& startThread) {
  PrimaryQuadrature result;
  result.value.assign(kPlaneCells, 0.0);
  result.halfRule.assign(kPlaneCells, 0.0);
  result.slabError.assign(kPlaneCells, 0.0);
  result.fanError.assign(kPlaneCells, 0.0);
  Setup s{conditions, tables, phantom, MapWorld(phantom), {}, {}, {}, DoseLimits::of(phantom), 0, 0, 0};
  if (!(conditions.fanAngle > 0)) return result;
  if (!prepareRule(s, electron, historiesAt, spacing)) return result;
  result.fanNodes = s.nodes;

  // The fan-node pairs in blocks that are summed in their order, whatever
  // thread ran them.
  const int blocks = std::min(s.nodes / 2, 64);
  const BoundKernels boundTables = boundKernels(s);
  BlocksInOrder sum(blocks, result);
  parallelFor(0, blocks, {threads, startThread}, [&](int block, int) {
    auto sums = std::make_unique<BlockSums>();
    traceBlock(s, boundTables, block, blocks, *sums);
    sum.add(block, std::move(sums));
  });
  result.fanError = neighbourhoodFanError(result.value, result.halfRule);
  result.relativeError = sum.hermite() + sum.series() + slabShareBound(s) + kRelativeErrorFloor;
  return result;
}

struct PrimaryRays::Impl {
  Setup s;
};

PrimaryRays::PrimaryRays(const RunConditions& conditions, const InteractionTables& tables, const PhantomMap& phantom,
                         const ElectronEnergyTable& electron, const std::function<int64_t(int64_t)>& historiesAt)
    : impl_(new Impl{Setup{conditions, tables, phantom, MapWorld(phantom), {}, {}, {}, DoseLimits::of(phantom), 0, 0, 0}}) {
  Setup& s = impl_->s;
  s.terms = binTerms(conditions, tables, electron, historiesAt);
  for (int part = 1; part <= kFocusPositions; ++part) s.foci.push_back(placeFocus(conditions.focusDistance, part));
  s.kernels.h = s.terms.bin.empty() ? 0.05 : ::massStep(s.terms);
}

PrimaryRays::~PrimaryRays() = default;

const std::vector<int>& PrimaryRays::bins() const { return impl_->s.terms.bin; }
const std::vector<double>& PrimaryRays::tau() const { return impl_->s.terms.tau; }
double PrimaryRays::massStep() const { return impl_->s.kernels.h; }
double PrimaryRays::largestMass() const { return ::largestMass(impl_->s.phantom); }
void PrimaryRays::weights(double fan, std::vector<double>& out) const { rayWeights(impl_->s, fan, out); }

double PrimaryRays::trace(double fan, int part, std::vector<PrimaryPiece>& pieces) const {
  pieces.clear();
  const Setup& s = impl_->s;
  const RayAcross ray = rayAcross(s, s.foci[static_cast<size_t>(part - 1)], fan);
  if (!ray.hits) return 0;
  traceRay(s, ray, [&](double ra, double rb, double ma, double mb, double rho, size_t column) {
    pieces.push_back({ra, rb, ma, mb, rho, column});
  });
  return ray.in;
}
