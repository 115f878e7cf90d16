#pragma once
// The photon histories of one unit of work: one focus position and one energy
// bin. The same code serves every run mode; a mode chooses the random source,
// the dose grid and the in-air reference tally.
#include <cstdint>
#include <type_traits>

#include "dose_grid.h"
#include "flight_walk.h"
#include "run_state.h"
#include "source.h"
#include "track_length.h"
#include "transport.h"

// Runs `histories` histories of bin `bin` from `focus`: each starts a ray
// (startHistory), tallying the centre's rays into `air`, and on a hit follows it
// to its end (runHistory) with the estimator's `score` for interaction points
// and `track` for flights.
template <class Walk, class Rng, class AirTally, class Score, class Track>
void runUnitHistories(const RunConditions& conditions, const InteractionTables& tables, const PhantomMap& phantom,
                      AttenuationCache& cache, const FocusPosition& focus, int bin, int64_t histories, Rng& random,
                      AirTally& air, Score&& score, Track&& track) {
  for (int64_t h = 0; h < histories; ++h) {
    PhotonState photon;
    if (!startHistory(conditions, tables, phantom, focus, bin, random, air, photon)) continue;
    runHistory(tables, phantom, random, cache, photon, score, NoStepCount{}, track, Walk{});
  }
}

// The flight observer of the analog estimator on each walk: none.
template <class Walk>
using NoTrackOf = std::conditional_t<std::is_same_v<Walk, ExactWalk>, NoFlightTrack, NoFlightPieces>;

// The analog estimator: each deposit scored into `dose` at its interaction
// point. `Walk` is the walk through the phantom map: the parallel mode's
// parametric one unless the caller asks for the exact mode's.
//
// With `scoresPrimary` false the deposits of photons that have not scattered
// are left out (they still end the history where they would): the primary
// dose is then computed elsewhere.
template <class Walk = ParametricWalk, class Rng, class Grid, class AirTally>
void runHistories(const RunConditions& conditions, const InteractionTables& tables, const PhantomMap& phantom,
                  AttenuationCache& cache, const FocusPosition& focus, int bin, int64_t histories, Rng& random,
                  Grid& dose, AirTally& air, bool scoresPrimary = true) {
  DiscardingGrid discard;
  auto score = [&dose, &discard, &phantom, scoresPrimary](const PhotonState& p, float deposit, DepositKind kind) {
    if (!scoresPrimary && p.scatterClass == 1)
      return scoreDeposit(discard, phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass, kind) !=
             ScoreOutcome::EndHistory;
    return scoreDeposit(dose, phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass, kind) !=
           ScoreOutcome::EndHistory;
  };
  runUnitHistories<Walk>(conditions, tables, phantom, cache, focus, bin, histories, random, air, score,
                         NoTrackOf<Walk>{});
}

// The same histories, drawing the same numbers, with the track-length
// estimator: every flight scores along its path into `dose`; interaction points
// score nothing, but end the history where a deposit would. The parametric walk
// scores through depositAlongSegment, the exact mode's walk through
// traverseDoseCells; both are kept so that they can be compared. With
// `scoresPrimary` false first flights score nothing.
template <class Walk = ParametricWalk, class Rng, class Grid, class AirTally>
void runTrackLengthHistories(const RunConditions& conditions, const InteractionTables& tables,
                             const PhantomMap& phantom, const ElectronEnergyTable& electron, AttenuationCache& cache,
                             const FocusPosition& focus, int bin, int64_t histories, Rng& random, Grid& dose,
                             AirTally& air, bool scoresPrimary = true) {
  DiscardingGrid discard;
  auto endsHistory = [&discard, &phantom](const PhotonState& p, float deposit, DepositKind kind) {
    return scoreDeposit(discard, phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass, kind) !=
           ScoreOutcome::EndHistory;
  };
  using Scoring =
      std::conditional_t<std::is_same_v<Walk, ExactWalk>, TrackLengthScoring<Grid>, TrackLengthAlongFlight<Grid>>;
  Scoring scoring{{dose, phantom, electron, DoseLimits::of(phantom), !scoresPrimary}};
  runUnitHistories<Walk>(conditions, tables, phantom, cache, focus, bin, histories, random, air, endsHistory,
                         scoring);
}

// The exact mode: runs `histories` histories of spectrum bin `bin` (energy
// 0.5 * bin keV) from focus position `part` (1..9, the focus at 10 * part - 5
// degrees) with the run's one random stream and tallies.
void simulateHistories(RunState& run, int part, int bin, int64_t histories);
