#pragma once
// Photon interaction physics: the coefficients at an energy, the sampling of
// incoherent (Compton) and coherent (Rayleigh) scattering, and the turning of
// the direction of flight by a scattering angle.
#include "interaction_tables.h"
#include "photon.h"
#include "random.h"

inline constexpr float kPi = 3.141592f;              // the engine's single-precision pi
inline constexpr float kElectronRestEnergy = 511.0f;  // keV
inline constexpr float kWavelengthEnergy = 12.4f;     // keV * Angstrom, lambda = 12.4 / E

struct InteractionData {
  float coherent;           // cm^2/g
  float incoherent;         // cm^2/g
  float photoelectric;      // cm^2/g
  float total;              // tau, cm^2/g
  float photoThreshold;     // photoelectric / tau
  float coherentThreshold;  // (coherent + photoelectric) / tau
};

// Coefficients at `energy` (keV), interpolated log-log between the two table
// rows around it; energies below row 2 are extrapolated from rows 1 and 2, at or
// above the last row from the last two rows.
InteractionData interactionData(const InteractionTables& tables, float energy);

// The natural logarithms of every cross-section table entry, taken once so that
// lookups need only the logarithm of the energy. A lookup with them gives the
// same bits as one without.
struct CrossSectionLogs {
  float energy[kMaxCrossSectionRows + 1];
  float coherent[kMaxCrossSectionRows + 1];
  float incoherent[kMaxCrossSectionRows + 1];
  float photoelectric[kMaxCrossSectionRows + 1];
};

CrossSectionLogs crossSectionLogs(const InteractionTables& tables);
InteractionData interactionData(const InteractionTables& tables, const CrossSectionLogs& logs,
                                float energy);

struct ScatterSample {
  float energy;    // keV after the scattering
  float cosAngle;  // cosine of the scattering angle
  float sinAngle;  // its sine, >= 0
};

// Klein-Nishina sampling by Kahn's rejection method, then rejection on the
// incoherent scattering function S(x) / S45 for x below 10 per Angstrom.
ScatterSample sampleIncoherent(const InteractionTables& tables, RandomState& random, float energy);

// Inversion of the cumulative form-factor distribution F(x), then rejection on
// the Rayleigh angular factor (1 + cos^2) / 2; the energy is unchanged.
ScatterSample sampleCoherent(const InteractionTables& tables, RandomState& random, float energy);

// Turns the photon's direction by the scattering angle (cosAngle, sinAngle)
// about its old direction, at an azimuth drawn uniformly in 0..2 pi.
void rotateDirection(PhotonState& photon, float cosAngle, float sinAngle, RandomState& random);
