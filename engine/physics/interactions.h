#pragma once
// Photon interaction physics: the coefficients at an energy, the sampling of
// incoherent (Compton) and coherent (Rayleigh) scattering, and the turning of
// the direction of flight by a scattering angle.
#include <cmath>

#include "interaction_tables.h"
#include "photon.h"
#include "random.h"

inline constexpr float kPi = 3.141592f;               // the engine's single-precision pi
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
InteractionData interactionData(const InteractionTables& tables, const CrossSectionLogs& logs, float energy);

struct ScatterSample {
  float energy;    // keV after the scattering
  float cosAngle;  // cosine of the scattering angle
  float sinAngle;  // its sine, >= 0
};

// The samplers take any random source `Rng` for which drawUniform(Rng&) gives
// a float 0 <= r < 1; they draw in the order the comments state.

namespace interaction_detail {

// A cosine that rounding has pushed out of -1..1 is held at the bound, so the
// square roots below never see a negative argument.
inline float clampCosine(float c) {
  if (c > 1.0f) return 1.0f;
  if (c < -1.0f) return -1.0f;
  return c;
}

// The upper row of a linear interpolation in x of the scattering-function
// table: the first row i >= 2 with x(i) > x, or row 45 when none does.
inline int upperScatteringRowByX(const InteractionTables& tables, float x) {
  for (int i = 2; i <= kScatteringRows; ++i)
    if (tables.scattering[i].x > x) return i;
  return kScatteringRows;
}

inline int upperScatteringRowByF(const InteractionTables& tables, float f) {
  for (int i = 2; i <= kScatteringRows; ++i)
    if (tables.scattering[i].F > f) return i;
  return kScatteringRows;
}

}  // namespace interaction_detail

// Klein-Nishina sampling by Kahn's rejection method, then rejection on the
// incoherent scattering function S(x) / S45 for x below 10 per Angstrom.
template <class Rng>
ScatterSample sampleIncoherent(const InteractionTables& tables, Rng& random, float energy) {
  const float kappa = kElectronRestEnergy / energy;
  for (;;) {
    const float r1 = drawUniform(random);
    const float r2 = drawUniform(random);
    const float r3 = drawUniform(random);
    // eta = E / E', the inverse of the fraction of energy the photon keeps.
    float eta;
    bool accepted;
    if (r1 <= (kappa + 2.0f) / (9.0f * kappa + 2.0f)) {
      eta = 1.0f + 2.0f * r2 / kappa;
      accepted = 4.0f * (1.0f / eta - 1.0f / (eta * eta)) > r3;
    } else {
      eta = (kappa + 2.0f) / (kappa + 2.0f * (1.0f - r2));
      const float a = kappa - eta * kappa + 1.0f;
      accepted = 0.5f * (a * a + 1.0f / eta) > r3;
    }
    if (!accepted) continue;

    float cosine = 1.0f - (eta - 1.0f) * kappa;
    float angle;
    if (cosine == 0.0f) {
      angle = kPi / 2.0f;
    } else {
      cosine = interaction_detail::clampCosine(cosine);
      angle = std::atan(std::sqrt(1.0f - cosine * cosine) / cosine);
      if (angle < 0.0f) angle = angle + kPi;
    }

    const float x = std::sin(angle / 2.0f) * energy / kWavelengthEnergy;
    if (x < 10.0f) {
      const int i = interaction_detail::upperScatteringRowByX(tables, x);
      const ScatteringRow& lo = tables.scattering[i - 1];
      const ScatteringRow& hi = tables.scattering[i];
      const float s = lo.S + (hi.S - lo.S) / (hi.x - lo.x) * (x - lo.x);
      const float r = drawUniform(random);
      if (!(s / tables.S45 >= r)) continue;
    }

    ScatterSample sample;
    sample.energy = energy / (1.0f + (1.0f - std::cos(angle)) * energy / kElectronRestEnergy);
    sample.sinAngle = std::sin(angle);
    sample.cosAngle = std::cos(angle);
    return sample;
  }
}

// Inversion of the cumulative form-factor distribution F(x), then rejection on
// the Rayleigh angular factor (1 + cos^2) / 2; the energy is unchanged.
template <class Rng>
ScatterSample sampleCoherent(const InteractionTables& tables, Rng& random, float energy) {
  for (;;) {
    const float f = drawUniform(random) * tables.F45;
    const int i = interaction_detail::upperScatteringRowByF(tables, f);
    const ScatteringRow& lo = tables.scattering[i - 1];
    const ScatteringRow& hi = tables.scattering[i];
    const float x = lo.x + (hi.x - lo.x) * (f - lo.F) / (hi.F - lo.F);
    // h = sin(Theta / 2); beyond 1 the momentum transfer is out of reach at E.
    const float h = x * kWavelengthEnergy / energy;
    if (h > 1.0f) continue;
    float cosine = 1.0f - 2.0f * h * h;
    const float r = drawUniform(random);
    if (!(2.0f * r <= 1.0f + cosine * cosine)) continue;
    cosine = interaction_detail::clampCosine(cosine);
    return ScatterSample{energy, cosine, std::sqrt(1.0f - cosine * cosine)};
  }
}

// Turns the photon's direction by the scattering angle (cosAngle, sinAngle)
// about its old direction, at an azimuth drawn uniformly in 0..2 pi.
template <class Rng>
void rotateDirection(PhotonState& photon, float cosAngle, float sinAngle, Rng& random) {
  const float psi = 2.0f * kPi * drawUniform(random);
  const float cosPsi = std::cos(psi);
  const float sinPsi = std::sin(psi);
  const float c = interaction_detail::clampCosine(photon.sinTheta * sinAngle * cosPsi + photon.cosTheta * cosAngle);
  const float s = std::sqrt(1.0f - c * c);
  if (s == 0.0f) {
    photon.sinPhi = 0.0f;
    photon.cosPhi = 1.0f;
  } else if (photon.sinTheta == 0.0f) {
    photon.sinPhi = sinPsi;
    photon.cosPhi = -cosPsi;
  } else {
    const float a = (cosAngle - photon.cosTheta * c) / (photon.sinTheta * s);
    const float b = sinAngle * sinPsi / s;
    const float oldSinPhi = photon.sinPhi;
    const float oldCosPhi = photon.cosPhi;
    photon.sinPhi = a * oldSinPhi + b * oldCosPhi;
    photon.cosPhi = a * oldCosPhi - b * oldSinPhi;
  }
  photon.cosTheta = c;
  photon.sinTheta = s;
}
