#pragma once
// The track-length estimator of dose: instead of scoring energy at the points
// where a photon interacts, every piece of flight inside soft tissue or lung
// scores its length times the photon's weight times the energy a photon of its
// energy leaves per unit length per unit density. Its expectation is the dose
// the interactions deposit; its scores are spread over every cell a photon
// crosses, hundreds per history instead of a handful. Transport is untouched:
// the same flights, interactions and history ends as the analog estimator.
#include "dose_grid.h"
#include "dose_traversal.h"
#include "electron_energy.h"
#include "flight_walk.h"
#include "phantom.h"
#include "photon.h"
#include "transport.h"

// Scores the straight piece of flight from the grid point (X, Y, Z) along the
// unit direction (dX, dY, dZ) for `length` cm, which lies wholly in soft tissue
// or lung, into the dose cells it crosses: each receives its length times
// `scorePerLength` (weight times expected deposit per length per unit density)
// in class `scatterClass`. Cells beyond the phantom's limits receive nothing.
template <class Grid>
inline void scoreTrack(Grid& dose, const PhantomMap& phantom, const DoseLimits& limits, int scatterClass, float X,
                       float Y, float Z, float dX, float dY, float dZ, float length, float scorePerLength) {
  traverseDoseCells(X - phantom.halfWidth, Y - phantom.halfDepth, Z - phantom.halfLength, dX, dY, dZ, length,
                    [&](int ia, int iz, int iy, float piece) {
                      if (ia <= limits.lateral && iy <= limits.depth && iz <= kDoseAxial)
                        dose.at(scatterClass, ia, iz, iy) += piece * scorePerLength;
                    });
}

// What both track-length observers score into, and with what: the dose grid,
// the phantom, the electrons' share of each interaction and the cells that
// count. When the primary dose is computed rather than sampled, first flights
// score nothing: the histories then carry the scattered dose alone.
template <class Grid>
struct TrackLengthTarget {
  Grid& dose;
  const PhantomMap& phantom;
  const ElectronEnergyTable& electron;
  DoseLimits limits;
  bool skipsFirstFlights = false;

  // Weight times expected deposit per length per unit density of the photon.
  float scorePerLength(const PhotonState& p, const InteractionData& data) const {
    return p.weight * expectedDepositPerLength(data, electron, p.energy);
  }
};

// The flight observer of runHistory for the track-length estimator. A photon
// that has not scattered yet scores as primary, afterwards as scattered. Soft
// tissue and lung score alike per unit length, so the consecutive cells of a
// flight through either are gathered into one piece and walked through the dose
// grid in one go; air, or the end of the flight, closes the piece.
template <class Grid>
struct TrackLengthScoring : TrackLengthTarget<Grid> {
  using TrackLengthTarget<Grid>::dose, TrackLengthTarget<Grid>::phantom, TrackLengthTarget<Grid>::limits,
      TrackLengthTarget<Grid>::skipsFirstFlights;
  float X0 = 0, Y0 = 0, Z0 = 0;  // start of the gathered piece, grid cm
  float length = 0;              // its length so far, cm

  void operator()(const PhotonState& p, const PathTrace& t, const InteractionData& data, int tissue, float X, float Y,
                  float Z, float piece) {
    if (skipsFirstFlights && p.scatterClass == 1) return;
    if (tissue == kTissueSoft || tissue == kTissueLung) {
      if (length == 0) X0 = X, Y0 = Y, Z0 = Z;
      length += piece;
    } else {
      endFlight(p, t, data);
    }
  }

  void endFlight(const PhotonState& p, const PathTrace& t, const InteractionData& data) {
    if (!(length > 0)) return;
    scoreTrack(dose, phantom, limits, p.scatterClass, X0, Y0, Z0, t.dX, t.dY, t.dZ, length,
               this->scorePerLength(p, data));
    length = 0;
  }
};

// The same estimator on the parametric walk (flight_walk.h), which reports
// pieces by their path lengths from the start of the flight. The gathered
// piece of soft tissue and lung is scored by depositAlongSegment straight into
// the grid of the photon's class.
template <class Grid>
struct TrackLengthAlongFlight : TrackLengthTarget<Grid> {
  using TrackLengthTarget<Grid>::dose, TrackLengthTarget<Grid>::phantom, TrackLengthTarget<Grid>::limits,
      TrackLengthTarget<Grid>::skipsFirstFlights;
  // The flight: its start (centred cm), direction and deposit per length.
  const PhotonState* photon = nullptr;
  const InteractionData* data = nullptr;
  float x = 0, y = 0, z = 0, dX = 0, dY = 0, dZ = 0;
  double from = 0, to = 0;  // the gathered piece, path length from the start (cm)
  bool gathering = false;
  bool silent = false;  // this flight scores nothing

  void beginFlight(const PhotonState& p, const PathTrace& t, const InteractionData& d) {
    photon = &p, data = &d;
    silent = skipsFirstFlights && p.scatterClass == 1;
    x = p.X - phantom.halfWidth, y = p.Y - phantom.halfDepth, z = p.Z - phantom.halfLength;
    dX = t.dX, dY = t.dY, dZ = t.dZ;
  }

  void operator()(int tissue, double pieceFrom, double pieceTo) {
    if (silent) return;
    if (tissue == kTissueSoft || tissue == kTissueLung) {
      if (!gathering) from = pieceFrom, gathering = true;
      to = pieceTo;
    } else if (gathering) {
      score();
    }
  }

  void endFlight() {
    if (gathering) score();
  }

  void score() {
    gathering = false;
    const float length = static_cast<float>(to - from);
    if (!(length > 0)) return;
    const auto cells = foldedCells(dose, photon->scatterClass, limits.lateral, limits.depth);
    depositAlongSegment(cells, static_cast<float>(x + from * dX), static_cast<float>(y + from * dY),
                        static_cast<float>(z + from * dZ), dX, dY, dZ, length, this->scorePerLength(*photon, *data));
  }
};

// A grid that keeps nothing. Scoring a deposit into it gives the analog
// estimator's decision whether the deposit ends the history, without the
// deposit: the track-length estimator ends histories where the analog one does.
struct DiscardingGrid {
  float sink = 0.0f;
  float& at(int, int, int, int) { return sink; }
};
