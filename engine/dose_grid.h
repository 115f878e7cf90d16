#pragma once
// The run's tallies: the folded dose grid, split into primary and scattered
// dose, and the in-air reference gathered from rays through the rotation centre.
#include "interaction_tables.h"
#include "phantom.h"

inline constexpr int kDoseLateral = 160;  // ia, |x| in 0.1 cm steps
inline constexpr int kDoseAxial = 20;     // iz, |z| in 0.5 cm steps
inline constexpr int kDoseDepth = 110;    // iy, |y| in 0.1 cm steps

struct DoseGrid {
  // Stored in the order the result file lists them: m, iz, iy, then ia fastest.
  float value[2][kDoseAxial][kDoseDepth][kDoseLateral] = {};

  // D(m, ia, iz, iy) with 1-based indexes: m 1 primary / 2 scattered.
  float& at(int m, int ia, int iz, int iy) { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
  float at(int m, int ia, int iz, int iy) const { return value[m - 1][iz - 1][iy - 1][ia - 1]; }
};

struct AirReference {
  float kerma = 0.0f;  // sum of mu_tr(i) * w * E over rays through the centre
};

enum class DepositKind { Photoelectric, Incoherent };
enum class ScoreOutcome { Scored, NotScored, EndHistory };

// Scores the deposit `energy` (keV) of a photon of weight `weight` at the grid
// point (X, Y, Z). For an incoherent deposit a point beyond the map's rows or
// columns ends the history.
ScoreOutcome scoreDeposit(DoseGrid& dose, const PhantomMap& phantom, float X, float Y, float Z,
                          float energy, float weight, int scatterClass, DepositKind kind);

// Adds a ray of bin `bin`, energy `energy` (keV) and weight `weight` to the
// in-air reference.
void tallyAirReference(AirReference& air, const InteractionTables& tables, int bin, float energy,
                       float weight);
