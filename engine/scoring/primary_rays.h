#pragma once
// The rays of the computed primary (primary_quadrature.*) one by one: the same
// bins, filtration weights, focus positions and tracing through the map and
// the dose columns, for computations that integrate them differently (the
// fine reference computation in primary_reference.*).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "electron_energy.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "run_conditions.h"

// A piece of a ray across the axis in one map cell and one dose column: from
// distance ra to rb from the focus, mass thickness ma to mb (at cone angle
// 0, from the box's edge), density rho; column is the dose column's index in
// a dose plane (iy fastest after ia: (iy - 1) * 160 + ia - 1).
struct PrimaryPiece {
  double ra, rb, ma, mb, rho;
  size_t column;
};

class PrimaryRays {
 public:
  PrimaryRays(const RunConditions& conditions, const InteractionTables& tables, const PhantomMap& phantom,
              const ElectronEnergyTable& electron, const std::function<int64_t(int64_t)>& historiesAt);
  ~PrimaryRays();

  // The bins that run histories, their mass attenuation (cm^2/g), and the
  // spacing of the mass-thickness nodes of the computed primary's tables.
  const std::vector<int>& bins() const;
  const std::vector<double>& tau() const;
  double massStep() const;
  double largestMass() const;
  // Each bin's weight N_b w_b k_b for the rays of fan angle `fan` (before
  // any air on the way).
  void weights(double fan, std::vector<double>& out) const;
  // The pieces of the ray of fan angle `fan` from focus position `part`
  // (1..9); returns the distance across the axis from the focus to the box
  // (0 and no pieces for a ray that misses it).
  double trace(double fan, int part, std::vector<PrimaryPiece>& pieces) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
