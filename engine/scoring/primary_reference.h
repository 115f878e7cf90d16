#pragma once
// A far finer computation of what expectedPrimaryDose computes, for checking
// its values and its stated error: more fan nodes, the cone angle integrated
// numerically instead of by a series, each ray piece split exactly between
// the dose slabs its heights cross, and H from a table of quintic Hermite
// interpolation on nodes twice as close (with G and G' at the nodes). Far
// slower than the computed primary; tests and bench/primary_error_bench use it.
#include <cstdint>
#include <functional>
#include <vector>

#include "electron_energy.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "run_conditions.h"
#include "thread_pool.h"

struct PrimaryReferenceOptions {
  int fanNodes = 0;        // midpoint nodes over the fan, even
  int massRefinement = 2;  // mass-thickness nodes this many times closer than the computed primary's
  int conePoints = 6;      // Gauss-Legendre points on each smooth stretch of the cone angle (2..8)
  // Only the dose columns whose flag is set (index (iy - 1) * 160 + ia - 1)
  // are computed; every column when empty.
  std::vector<char> columns;
};

// The expected primary tally of every dose cell (raw unit, file order of a
// dose plane), as expectedPrimaryDose gives it. A phantom standing in air
// must have air of its tissues' composition (its attenuation a fixed multiple
// of theirs, as described phantoms have), so that the air on the way is
// mass thickness like theirs; std::invalid_argument otherwise, and for the
// rectangle field (the reference integrates the arc's uniform cone only).
std::vector<double> referencePrimaryDose(const RunConditions& conditions, const InteractionTables& tables,
                                         const PhantomMap& phantom, const ElectronEnergyTable& electron,
                                         const std::function<int64_t(int64_t)>& historiesAt, int threads,
                                         const PrimaryReferenceOptions& options, const ThreadStarter& startThread = {});
