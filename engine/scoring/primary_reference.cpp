#include "primary_reference.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "dose_grid.h"
#include "map_world.h"
#include "primary_rays.h"

namespace {

constexpr size_t kColumns = size_t{kDoseDepth} * kDoseLateral;
constexpr size_t kPlaneCells = size_t{kDoseAxial} * kColumns;

// H, G = H' and G' at m = j h; H between nodes by quintic Hermite
// interpolation, whose error is below h^6 max|H^(6)| / 46080.
struct QuinticTable {
  double h = 0;
  std::vector<double> H, G, D;

  double at(double m) const {
    const double s = m / h;
    size_t j = static_cast<size_t>(s);
    if (j + 1 >= H.size()) j = H.size() - 2;
    const double t = s - static_cast<double>(j);
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    const double h0 = 1 - 10 * t3 + 15 * t4 - 6 * t5, h5 = 1 - h0;
    const double h1 = t - 6 * t3 + 8 * t4 - 3 * t5, h4 = -4 * t3 + 7 * t4 - 3 * t5;
    const double h2 = 0.5 * (t2 - 3 * t3 + 3 * t4 - t5), h3 = 0.5 * (t3 - 2 * t4 + t5);
    return h0 * H[j] + h5 * H[j + 1] + h * (h1 * G[j] + h4 * G[j + 1]) + h * h * (h2 * D[j] + h3 * D[j + 1]);
  }
};

// exp(-tau_b m_j) and (1 - exp(-tau_b m_j)) / tau_b, node-major.
struct Kernels {
  size_t nodes = 0, bins = 0;
  double h = 0;
  std::vector<double> transmitted, absorbed;
  std::vector<double> tau;
};

Kernels kernels(const std::vector<double>& tau, double h, double largest) {
  Kernels k;
  k.h = h;
  k.bins = tau.size();
  k.tau = tau;
  k.nodes = static_cast<size_t>(std::ceil(largest / h)) + 2;
  k.transmitted.resize(k.nodes * k.bins);
  k.absorbed.resize(k.nodes * k.bins);
  for (size_t j = 0; j < k.nodes; ++j)
    for (size_t b = 0; b < k.bins; ++b) {
      const double m = static_cast<double>(j) * h, x = tau[b] * m;
      k.transmitted[j * k.bins + b] = std::exp(-x);
      k.absorbed[j * k.bins + b] = x < 1e-8 ? m : -std::expm1(-x) / tau[b];
    }
  return k;
}

void fill(const Kernels& k, const std::vector<double>& weights, QuinticTable& t) {
  t.h = k.h;
  t.H.assign(k.nodes, 0.0);
  t.G.assign(k.nodes, 0.0);
  t.D.assign(k.nodes, 0.0);
  for (size_t j = 0; j < k.nodes; ++j) {
    const double* e = &k.transmitted[j * k.bins];
    const double* a = &k.absorbed[j * k.bins];
    double H = 0, G = 0, D = 0;
    for (size_t b = 0; b < k.bins; ++b) {
      H += weights[b] * a[b];
      G += weights[b] * e[b];
      D -= weights[b] * k.tau[b] * e[b];
    }
    t.H[j] = H, t.G[j] = G, t.D[j] = D;
  }
}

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

}  // namespace

std::vector<double> referencePrimaryDose(const RunConditions& conditions, const InteractionTables& tables,
                                         const PhantomMap& phantom, const ElectronEnergyTable& electron,
                                         const std::function<int64_t(int64_t)>& historiesAt, int threads,
                                         const PrimaryReferenceOptions& options) {
  std::vector<double> result(kPlaneCells, 0.0);
  if (!(conditions.fanAngle > 0) || options.fanNodes < 2) return result;
  if (conditions.field != BeamField::Arc)
    throw std::invalid_argument("the fine reference integrates the arc field's cone only");
  const PrimaryRays rays(conditions, tables, phantom, electron, historiesAt);
  const std::vector<double>& tau = rays.tau();
  if (tau.empty()) return result;

  // The air on the way as mass thickness of the tissues' composition.
  double airPerLength = 0;
  const MapWorld world(phantom);
  if (world.standsInAir()) {
    const std::vector<int>& bins = rays.bins();
    airPerLength = static_cast<double>(world.attenuationAround(bins[0])) / tau[0];
    for (size_t b = 0; b < bins.size(); ++b)
      if (std::fabs(static_cast<double>(world.attenuationAround(bins[b])) - airPerLength * tau[b]) >
          1e-5 * airPerLength * tau[b])
        throw std::invalid_argument("the air around the phantom is not of the tissues' composition");
  }
  const double cone = conditions.coneHalfAngle;
  const double secantCone = cone > 0 ? 1 / std::cos(cone) : 1.0;
  const double far = conditions.focusDistance + std::hypot(phantom.halfWidth, phantom.halfDepth);
  const Kernels k = kernels(tau, rays.massStep() / std::max(options.massRefinement, 1),
                            (rays.largestMass() + airPerLength * far) * secantCone * 1.01);

  std::vector<double> gx, gw;
  gaussLegendre(std::clamp(options.conePoints, 2, 8), gx, gw);
  const int nodes = options.fanNodes + options.fanNodes % 2;
  const double fan = conditions.fanAngle;
  auto fanOf = [&](int j) { return -0.5 * fan + (j + 0.5) * fan / nodes; };
  const double scale = 1.0 / (static_cast<double>(nodes) * (cone > 0 ? cone : 1.0));
  const bool allColumns = options.columns.empty();

  std::mutex lock;
  std::atomic<int> next{0};
  std::exception_ptr failure;
  const int pairs = nodes / 2;
  auto work = [&] {
    try {
      std::vector<double> sums(kPlaneCells, 0.0), weights, breaks;
      std::vector<PrimaryPiece> pieces;
      QuinticTable table;
      for (int p; (p = next.fetch_add(1)) < pairs;) {
        rays.weights(fanOf(p), weights);
        fill(k, weights, table);
        for (int j : {p, nodes - 1 - p})
          for (int part = 1; part <= 9; ++part) {
            const double air = airPerLength * rays.trace(fanOf(j), part, pieces);
            for (const PrimaryPiece& piece : pieces) {
              if (!allColumns && !options.columns[piece.column]) continue;
              const double ra = piece.ra, rb = piece.rb, ma = piece.ma + air, rho = piece.rho;
              if (!(rb > ra)) continue;
              if (!(cone > 0)) {
                sums[piece.column] += scale * (table.at(piece.mb + air) - table.at(ma)) / rho;
                continue;
              }
              // The cone angles at which a slab plane z = 0.5 i meets the
              // piece's ends: between them the piece's score in each slab is
              // smooth in the angle.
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
                for (size_t g = 0; g < gx.size(); ++g) {
                  const double c = mid + half * gx[g];
                  const double t = std::tan(c), secant = 1 / std::cos(c);
                  const double weight = scale * half * gw[g] / rho;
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
          }
      }
      const std::lock_guard<std::mutex> guard(lock);
      for (size_t i = 0; i < kPlaneCells; ++i) result[i] += sums[i];
    } catch (...) {
      const std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
      next = pairs;
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < std::max(threads, 1); ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}
