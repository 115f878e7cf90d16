#pragma once
// The run's tallies: the folded dose grid, split into primary and scattered
// dose, and the in-air reference gathered from rays through the rotation centre.
#include "interaction_tables.h"
#include "phantom.h"
#include "result_layout.h"

struct DoseGrid {
  // Stored in the order the result file lists them: m, iz, iy, then ia fastest.
  float value[kDoseKinds][kDoseAxial][kDoseDepth][kDoseLateral] = {};

  // D(m, ia, iz, iy) with 1-based indexes: m 1 primary / 2 scattered.
  float& at(int m, int ia, int iz, int iy) { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
  float at(int m, int ia, int iz, int iy) const { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
};

struct AirReference {
  float kerma = 0.0f;  // sum of mu_tr(i) * w * E over rays through the centre
};

// The dose cells a phantom can score into: the folded grid is cut at the
// phantom's half width and half depth, trunc(10 HW) and trunc(10 HD) cells.
struct DoseLimits {
  int lateral;  // highest ia
  int depth;    // highest iy

  static DoseLimits of(const PhantomMap& phantom) {
    int lateral = static_cast<int>(10.0f * phantom.halfWidth);
    int depth = static_cast<int>(10.0f * phantom.halfDepth);
    if (lateral > kDoseLateral) lateral = kDoseLateral;
    if (depth > kDoseDepth) depth = kDoseDepth;
    return {lateral, depth};
  }
};

enum class DepositKind { Photoelectric, Incoherent };
enum class ScoreOutcome { Scored, NotScored, EndHistory };

// Scores the deposit `energy` (keV) of a photon of weight `weight` at the grid
// point (X, Y, Z) into D(scatterClass, ia, iz, iy), divided by the density of
// the tissue there; air receives nothing. The grid is folded: the cell is chosen
// by |x|, |y| and |z| of the centred coordinates. For an incoherent deposit a
// point beyond the map's rows or columns ends the history. Plain arithmetic;
// the comparisons are written so that a NaN coordinate is never scored.
// `Grid` is DoseGrid or any grid with the same at(m, ia, iz, iy); the amount
// added is the same single-precision value whatever the grid holds.
template <class Grid>
ScoreOutcome scoreDeposit(Grid& dose, const PhantomMap& phantom, float X, float Y, float Z, float energy, float weight,
                          int scatterClass, DepositKind kind) {
  const float x = X - phantom.halfWidth;
  const float z = Z - phantom.halfLength;
  const float y = Y - phantom.halfDepth;

  // iz = trunc(2|z|) + 1 must not exceed 20.
  const float az = 2.0f * (z < 0.0f ? -z : z);
  if (!(az < static_cast<float>(kDoseAxial))) return ScoreOutcome::NotScored;
  // ia and iy must not exceed trunc(10 HW) and trunc(10 HD).
  const float ax = 10.0f * (x < 0.0f ? -x : x);
  const float ay = 10.0f * (y < 0.0f ? -y : y);
  const DoseLimits limits = DoseLimits::of(phantom);
  if (!(ax < static_cast<float>(limits.lateral)) || !(ay < static_cast<float>(limits.depth)))
    return ScoreOutcome::NotScored;
  const int ia = static_cast<int>(ax) + 1;
  const int iz = static_cast<int>(az) + 1;
  const int iy = static_cast<int>(ay) + 1;

  const int column = findCell(phantom.columns, X);
  const int slab = findCell(phantom.slabs, Z);
  const int row = findCell(phantom.rows, Y);
  if (column > phantom.columns.count || row > phantom.rows.count)
    return kind == DepositKind::Incoherent ? ScoreOutcome::EndHistory : ScoreOutcome::NotScored;
  if (slab > phantom.slabs.count) return ScoreOutcome::NotScored;

  const int tissue = phantom.code[row][slab][column];
  if (tissue != kTissueSoft && tissue != kTissueLung) return ScoreOutcome::NotScored;
  const float amount = energy * weight / phantom.density[tissue];
  dose.at(scatterClass, ia, iz, iy) += amount;
  return ScoreOutcome::Scored;
}

// Adds a ray of bin `bin` (1..300), energy `energy` (keV) and weight `weight`
// to the in-air reference: mu_tr(bin) * w * E. `Tally` is AirReference or any
// tally with a `kerma` member.
template <class Tally>
void tallyAirReference(Tally& air, const InteractionTables& tables, int bin, float energy, float weight) {
  const float amount = tables.airEnergyTransfer[bin] * weight * energy;
  air.kerma += amount;
}
