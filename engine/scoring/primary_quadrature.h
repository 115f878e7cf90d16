#pragma once
// The primary dose as an expected value: what the track-length estimator's
// first flights score, on average, computed by tracing rays instead of
// sampling them.
//
// A photon of bin b entering the phantom with weight w scores along its first
// flight w k_b exp(-tau_b m) per unit length, k_b being the expected deposit
// per unit length per unit density and m the mass thickness crossed so far:
// every tissue shares the mass attenuation tau_b, so m alone carries the ray's
// attenuation. Summed over the bins with their histories N_b and the ray's
// filtration weights, the deposit at mass thickness m is G(m) = sum_b N_b w_b
// k_b exp(-tau_b m), and a piece of constant density rho from m_a to m_b scores
// (H(m_b) - H(m_a)) / rho with H' = G, so a table of H and G over m per fan
// angle gives every piece exactly (to its interpolation).
//
// The map is the same along the body axis wherever the beam reaches, so a ray
// at cone angle c has the same path across the axis as the ray at c = 0: its
// mass thickness is m / cos c at the same point of that path, and its height
// z = r tan c at distance r from the focus across the axis. Each piece of the
// path across the axis is traced once per fan angle; the cone angle, uniform
// over [0, C], is integrated in closed form over the range that puts the
// piece's middle in each dose slab, to second order in 1 / cos c - 1 (the
// third-order rest is up to 7E-6 of a piece at c = 0.1 rad and tau m = 8,
// 4E-8 at the 5 cm beam's 0.042 rad). With the rectangle field the
// elevation has the weight cos c up to atan(k cos(fan angle)) (k the axial
// half width over the focus distance) and a fan node the weight (fan / N) /
// Omega, Omega the pyramid's solid angle. The fan angle, uniform over the
// fan, is integrated by the midpoint rule on nodes 25 to 50 micrometres apart
// within the phantom (on the adult defaults: 10 222 nodes, 50 micrometres at
// the point farthest from the focus).
//
// The stated error adds the change from every second fan node, an estimate
// of the slab assignment's error at the cone's edge, and a bound relative to
// the value on the Hermite interpolation, the series and the slab sharing
// below the edge (primary_reference.* checks it against a far finer
// computation, with the arc field).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "electron_energy.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "run_conditions.h"
#include "thread_pool.h"

struct PrimaryQuadrature {
  // The expected primary tally of every dose cell (raw unit of the tally,
  // keV cm^3/g), in the file order of a dose plane (iz, iy, ia fastest).
  std::vector<double> value;
  // The same sums from every second fan node alone (counted twice).
  std::vector<double> halfRule;
  // Each cell's estimated error of the fan rule (same unit as value): 1.5
  // times the largest change from every second node among the 5 x 5 cells
  // about it in its slab. A cell's own change is a difference of two rules
  // that vanishes by chance in some cells (on the adult defaults 13.5 % of
  // the cells fell short of their actual error); its neighbourhood's largest
  // does not.
  std::vector<double> fanError;
  // Each cell's estimated error from putting every ray piece in the slabs of
  // its middle, at the edge of the cone (same unit as value).
  std::vector<double> slabError;
  // A bound on the remaining approximations relative to each value: the
  // Hermite interpolation of H, the cone angle's series and the sharing of
  // pieces between the slabs below the cone's edge.
  double relativeError = 0;
  int fanNodes = 0;

  // The stated error of cell i: the fan rule's estimate, the slab
  // assignment's and the relative bound, added. A sum of cells states the
  // sum of their errors: they are systematic, and partly shared by
  // neighbouring cells.
  double error(size_t i) const { return fanError[i] + slabError[i] + relativeError * value[i]; }
};

// Why the primary dose of these conditions cannot be computed this way; empty
// when it can. The beam must stay within the middle slab, where the map is the
// same along the axis. A phantom standing in air has each ray's bins
// attenuated by the air on the way, with tables of its own.
std::string primaryQuadratureProblem(const RunConditions& conditions, const PhantomMap& phantom);

// The fan nodes of the rule: spaced `spacing` cm apart (or closer) at the
// farthest point of the phantom from any focus position.
int primaryFanNodes(const RunConditions& conditions, const PhantomMap& phantom, double spacing);

// The fan nodes' spacing of a run's computed primary, in cm.
inline constexpr double kPrimaryNodeSpacing = 0.005;

// The expected primary tally of a run whose stratum (focus position, bin) of
// `planned` histories has run historiesAt(planned) of them, on `threads`
// threads started by `startThread` (parallelFor; the result does not depend
// on their number).
PrimaryQuadrature expectedPrimaryDose(const RunConditions& conditions, const InteractionTables& tables,
                                      const PhantomMap& phantom, const ElectronEnergyTable& electron,
                                      const std::function<int64_t(int64_t)>& historiesAt, int threads,
                                      double spacing = kPrimaryNodeSpacing, const ThreadStarter& startThread = {});
