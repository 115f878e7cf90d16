#pragma once
// The in-air reference as an expected value: what the source's rays through
// the rotation-centre window add to the reference tally, on average per
// history, computed by quadrature over the fan angle instead of by sampling.
// The tally adds mu_tr(bin) * w(|t|, bin) * E for a ray whose offset t at the
// centre lies within 0.5 cm and whose cone angle stays within 0.5 cm at the
// centre. With the arc field the fan angle is uniform over the fan and the
// cone angle uniform over the half cone, so per history of bin `bin`
//   mu_tr E P(cone) (2 / fan) int_0^U w(u) FCD / (FCD^2 + u^2) du,
// U = min(0.5, FCD tan(fan / 2)), with u = FCD tan(fan angle). With the
// rectangle field the directions are uniform per solid angle in the pyramid,
// and the cone's share of each fan angle is the window's part of its height
// (air_reference.cpp).
#include <cstdint>
#include <type_traits>

#include "interaction_tables.h"
#include "map_world.h"
#include "phantom.h"
#include "run_conditions.h"

// The expected reference per history of bin `bin`, in the tally's raw unit,
// by Gauss-Legendre quadrature with `nodes` nodes on each piece of [0, U]
// between the filtration profile's rows (where the weight is smooth).
double airReferencePerHistory(const RunConditions& conditions, const InteractionTables& tables, int bin, int nodes);

struct AirQuadrature {
  double value = 0;          // the expected reference of the whole run, raw unit
  double relativeError = 0;  // estimated: the change from half as many nodes, relative
  int nodes = 0;             // nodes per piece of the accepted rule
};

// The expected reference of a run whose stratum (focus position, bin) of
// `histories` histories has run historiesAt(histories) of them: the sum over
// the strata. The rule is refined, doubling the nodes, until two successive
// rules agree to 1E-8 relative (or 1024 nodes per piece).
// With a phantom standing in air, each bin's rays are attenuated by the air
// over the focus distance, as the source attenuates them.
template <class HistoriesAt>
  requires std::is_invocable_r_v<int64_t, HistoriesAt, int64_t>
AirQuadrature expectedAirReference(const RunConditions& conditions, const InteractionTables& tables,
                                   HistoriesAt&& historiesAt, const PhantomMap* phantom = nullptr);

// The same for every stratum at its full count.
AirQuadrature expectedAirReference(const RunConditions& conditions, const InteractionTables& tables,
                                   const PhantomMap* phantom = nullptr);

#include <cmath>
#include <vector>

#include "run_plan.h"

template <class HistoriesAt>
  requires std::is_invocable_r_v<int64_t, HistoriesAt, int64_t>
AirQuadrature expectedAirReference(const RunConditions& conditions, const InteractionTables& tables,
                                   HistoriesAt&& historiesAt, const PhantomMap* phantom) {
  // The expected value per history does not depend on the focus position:
  // the histories of a bin are summed over the positions first.
  std::vector<double> histories(kSpectrumBins + 1, 0.0);
  forEachUnit(conditions, [&](int, int bin, int64_t planned) {
    const int64_t n = historiesAt(planned);
    if (n > 0) histories[static_cast<size_t>(bin)] += static_cast<double>(n);
  });
  // The transmission of the air the beam crosses over the focus distance,
  // when the world stands in air.
  auto transmission = [&](int bin) {
    if (!phantom) return 1.0;
    const MapWorld world(*phantom);
    return world.standsInAir()
               ? std::exp(-static_cast<double>(world.attenuationAround(bin)) * conditions.focusDistance)
               : 1.0;
  };
  auto total = [&](int nodes) {
    double sum = 0;
    for (int bin = 1; bin <= kSpectrumBins; ++bin)
      if (histories[static_cast<size_t>(bin)] > 0)
        sum += histories[static_cast<size_t>(bin)] * airReferencePerHistory(conditions, tables, bin, nodes) *
               transmission(bin);
    return sum;
  };
  AirQuadrature result;
  int nodes = 2;
  double previous = total(nodes);
  for (;;) {
    const double refined = total(2 * nodes);
    const double change = refined != 0 ? std::abs(refined - previous) / std::abs(refined) : 0.0;
    nodes *= 2;
    result = {refined, change, nodes};
    if (change < 1e-8 || nodes >= 1024) return result;
    previous = refined;
  }
}
