#include "primary_reference.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "dose_grid.h"
#include "map_world.h"
#include "mass_kernels.h"
#include "primary_rays.h"

namespace {

constexpr size_t kColumns = size_t{kDoseDepth} * kDoseLateral;
constexpr size_t kPlaneCells = size_t{kDoseAxial} * kColumns;

// H between the nodes by quintic Hermite interpolation, whose error is below
// h^6 max|H^(6)| / 46080.
struct QuinticTable : NodeTable {
  double at(double m) const {
    const double s = m / h;
    size_t j = static_cast<size_t>(s);
    if (j + 1 >= H.size()) j = H.size() - 2;
    const double t = s - static_cast<double>(j);
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    const double h0 = 1 - 10 * t3 + 15 * t4 - 6 * t5, h5 = 1 - h0;
    const double h1 = t - 6 * t3 + 8 * t4 - 3 * t5, h4 = -4 * t3 + 7 * t4 - 3 * t5;
    const double h2 = 0.5 * (t2 - 3 * t3 + 3 * t4 - t5), h3 = 0.5 * (t3 - 2 * t4 + t5);
    return h0 * H[j] + h5 * H[j + 1] + h * (h1 * G[j] + h4 * G[j + 1]) + h * h * (h2 * slope[j] + h3 * slope[j + 1]);
  }
};

// Gauss-Legendre nodes and weights on [-1, 1] (Newton on the Legendre
// polynomial from the usual first guesses).
void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(static_cast<size_t>(n), 0.0);
  w.assign(static_cast<size_t>(n), 0.0);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) {
    double z = std::cos(pi * (i + 0.75) / (n + 0.5)), dp = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1, p1 = p2;
      }
      if (n == 1) p0 = 1, p1 = z;
      dp = n * (z * p1 - p0) / (z * z - 1);
      const double step = p1 / dp;
      z -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    x[static_cast<size_t>(i)] = z;
    w[static_cast<size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
  }
}

// What the fine reference integrates, shared by its workers.
struct ReferenceRule {
  const PrimaryRays& rays;
  const PrimaryReferenceOptions& options;
  MassKernels kernels;
  std::vector<double> gx = {}, gw = {};  // Gauss-Legendre nodes and weights over a stretch of cone angles
  double airPerLength = 0;               // the air on the way, as mass thickness per unit length
  double cone = 0;
  int nodes = 0;     // fan nodes, even
  double fan = 0;    // the fan angle
  double scale = 0;  // weight of one node and the cone's density

  double fanOf(int j) const { return -0.5 * fan + (j + 0.5) * fan / nodes; }
};

// The air on the way as mass thickness of the tissues' composition.
double airPerLengthOf(const PhantomMap& phantom, const PrimaryRays& rays) {
  const MapWorld world(phantom);
  if (!world.standsInAir()) return 0;
  const std::vector<double>& tau = rays.tau();
  const std::vector<int>& bins = rays.bins();
  const double airPerLength = static_cast<double>(world.attenuationAround(bins[0])) / tau[0];
  for (size_t b = 0; b < bins.size(); ++b)
    if (std::fabs(static_cast<double>(world.attenuationAround(bins[b])) - airPerLength * tau[b]) >
        1e-5 * airPerLength * tau[b])
      throw std::invalid_argument("the air around the phantom is not of the tissues' composition");
  return airPerLength;
}

// One piece of a ray with the cone: the cone angles at which a slab plane
// z = 0.5 i meets the piece's ends split it into stretches on which the
// piece's score in each slab is smooth in the angle, each integrated by
// Gauss-Legendre. `air` is the mass thickness before the box; `breaks` the
// caller's buffer.
void scoreConePiece(const ReferenceRule& rule, const QuinticTable& table, const PrimaryPiece& piece, double air,
                    std::vector<double>& breaks, std::vector<double>& sums) {
  const double cone = rule.cone;
  const double ra = piece.ra, rb = piece.rb, ma = piece.ma + air, rho = piece.rho;
  breaks.assign(1, 0.0);
  for (int i = 1; i <= kDoseAxial; ++i) {
    const double atB = std::atan(0.5 * i / rb);
    if (!(atB < cone)) break;
    breaks.push_back(atB);
    const double atA = std::atan(0.5 * i / ra);
    if (atA < cone) breaks.push_back(atA);
  }
  breaks.push_back(cone);
  std::sort(breaks.begin(), breaks.end());
  for (size_t b = 0; b + 1 < breaks.size(); ++b) {
    const double c0 = breaks[b], c1 = breaks[b + 1];
    if (!(c1 > c0)) continue;
    const double half = 0.5 * (c1 - c0), mid = 0.5 * (c0 + c1);
    for (size_t g = 0; g < rule.gx.size(); ++g) {
      const double c = mid + half * rule.gx[g];
      const double t = std::tan(c), secant = 1 / std::cos(c);
      const double weight = rule.scale * half * rule.gw[g] / rho;
      const int first = static_cast<int>(std::floor(2 * ra * t));
      const int last = static_cast<int>(std::floor(2 * rb * t));
      for (int slab = first; slab <= std::min(last, kDoseAxial - 1); ++slab) {
        const double lo = slab == first ? ra : 0.5 * slab / t;
        const double hi = slab == last ? rb : 0.5 * (slab + 1) / t;
        const double mLo = ma + rho * (lo - ra), mHi = ma + rho * (hi - ra);
        sums[static_cast<size_t>(slab) * kColumns + piece.column] +=
            weight * (table.at(mHi * secant) - table.at(mLo * secant));
      }
    }
  }
}

// What a worker keeps from one fan pair to the next.
struct PairWorker {
  std::vector<double> sums, weights, breaks;
  std::vector<PrimaryPiece> pieces;
  QuinticTable table;
};

// Fan nodes p and N - 1 - p (the same filtration, so one table) from every
// focus position, added to the worker's sums.
void scorePair(const ReferenceRule& rule, int p, PairWorker& w) {
  const bool allColumns = rule.options.columns.empty();
  rule.rays.weights(rule.fanOf(p), w.weights);
  fillNodeTable<true>(rule.kernels, w.weights, w.table);
  for (int j : {p, rule.nodes - 1 - p})
    for (int part = 1; part <= 9; ++part) {
      const double air = rule.airPerLength * rule.rays.trace(rule.fanOf(j), part, w.pieces);
      for (const PrimaryPiece& piece : w.pieces) {
        if (!allColumns && !rule.options.columns[piece.column]) continue;
        if (!(piece.rb > piece.ra)) continue;
        if (rule.cone > 0)
          scoreConePiece(rule, w.table, piece, air, w.breaks, w.sums);
        else
          w.sums[piece.column] += rule.scale * (w.table.at(piece.mb + air) - w.table.at(piece.ma + air)) / piece.rho;
      }
    }
}

}  // namespace

std::vector<double> referencePrimaryDose(const RunConditions& conditions, const InteractionTables& tables,
                                         const PhantomMap& phantom, const ElectronEnergyTable& electron,
                                         const std::function<int64_t(int64_t)>& historiesAt, int threads,
                                         const PrimaryReferenceOptions& options, const ThreadStarter& startThread) {
  std::vector<double> result(kPlaneCells, 0.0);
  if (!(conditions.fanAngle > 0) || options.fanNodes < 2) return result;
  if (conditions.field != BeamField::Arc)
    throw std::invalid_argument("the fine reference integrates the arc field's cone only");
  const PrimaryRays rays(conditions, tables, phantom, electron, historiesAt);
  if (rays.tau().empty()) return result;

  const double airPerLength = airPerLengthOf(phantom, rays);
  const double cone = conditions.coneHalfAngle;
  const double secantCone = cone > 0 ? 1 / std::cos(cone) : 1.0;
  const double far = conditions.focusDistance + std::hypot(phantom.halfWidth, phantom.halfDepth);
  // (1 - exp(-tau m)) / tau, and m itself while tau m is below 1e-8.
  const auto absorbed = [](double tau, double m) {
    const double x = tau * m;
    return x < 1e-8 ? m : -std::expm1(-x) / tau;
  };
  ReferenceRule rule{rays, options,
                     massKernels(rays.tau(), rays.massStep() / std::max(options.massRefinement, 1),
                                 (rays.largestMass() + airPerLength * far) * secantCone * 1.01, absorbed)};
  gaussLegendre(std::clamp(options.conePoints, 2, 8), rule.gx, rule.gw);
  rule.airPerLength = airPerLength;
  rule.cone = cone;
  rule.nodes = options.fanNodes + options.fanNodes % 2;
  rule.fan = conditions.fanAngle;
  rule.scale = 1.0 / (static_cast<double>(rule.nodes) * (cone > 0 ? cone : 1.0));

  // Each worker sums the pairs it runs, and adds its sums to the result when
  // it has no pair left.
  std::vector<PairWorker> workers(static_cast<size_t>(std::max(threads, 1)));
  std::mutex adding;
  parallelFor(
      0, rule.nodes / 2, {threads, startThread},
      [&](int p, int worker) {
        PairWorker& w = workers[static_cast<size_t>(worker)];
        if (w.sums.empty()) w.sums.assign(kPlaneCells, 0.0);
        scorePair(rule, p, w);
      },
      [&](int worker) {
        PairWorker& w = workers[static_cast<size_t>(worker)];
        const std::lock_guard<std::mutex> guard(adding);
        for (size_t i = 0; i < w.sums.size(); ++i) result[i] += w.sums[i];
        w = {};
      });
  return result;
}
