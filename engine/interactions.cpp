#include "interactions.h"

#include <cmath>

namespace {

// A cosine that rounding has pushed out of -1..1 is held at the bound, so the
// square roots below never see a negative argument.
float clampCosine(float c) {
  if (c > 1.0f) return 1.0f;
  if (c < -1.0f) return -1.0f;
  return c;
}

// The upper row of the log-log interpolation: the first row i >= 2 whose energy
// exceeds E, or the last row when none does.
int upperCrossSectionRow(const InteractionTables& tables, float energy) {
  const int n = tables.crossSectionRows;
  for (int i = 2; i <= n; ++i)
    if (tables.crossSection[i].energy > energy) return i;
  return n;
}

// The upper row of a linear interpolation in x of the scattering-function
// table: the first row i >= 2 with x(i) > x, or row 45 when none does.
int upperScatteringRowByX(const InteractionTables& tables, float x) {
  for (int i = 2; i <= kScatteringRows; ++i)
    if (tables.scattering[i].x > x) return i;
  return kScatteringRows;
}

int upperScatteringRowByF(const InteractionTables& tables, float f) {
  for (int i = 2; i <= kScatteringRows; ++i)
    if (tables.scattering[i].F > f) return i;
  return kScatteringRows;
}

float logLog(float lnLow, float lnHigh, float f) { return std::exp(lnLow + (lnHigh - lnLow) * f); }

// Log-log interpolation between rows i - 1 and i; `ln(row, column)` gives the
// logarithm of a table entry, column 0 energy, 1 coherent, 2 incoherent, 3
// photoelectric.
template <class Ln>
InteractionData interpolate(int i, float energy, Ln&& ln) {
  const float lnLowEnergy = ln(i - 1, 0);
  const float f = (std::log(energy) - lnLowEnergy) / (ln(i, 0) - lnLowEnergy);
  InteractionData d;
  d.coherent = logLog(ln(i - 1, 1), ln(i, 1), f);
  d.incoherent = logLog(ln(i - 1, 2), ln(i, 2), f);
  d.photoelectric = logLog(ln(i - 1, 3), ln(i, 3), f);
  d.total = d.coherent + d.incoherent + d.photoelectric;
  d.photoThreshold = d.photoelectric / d.total;
  d.coherentThreshold = (d.coherent + d.photoelectric) / d.total;
  return d;
}

float entry(const CrossSectionRow& row, int column) {
  return column == 0 ? row.energy
         : column == 1 ? row.coherent
         : column == 2 ? row.incoherent
                       : row.photoelectric;
}

}  // namespace

InteractionData interactionData(const InteractionTables& tables, float energy) {
  return interpolate(upperCrossSectionRow(tables, energy), energy, [&](int row, int column) {
    return std::log(entry(tables.crossSection[row], column));
  });
}

CrossSectionLogs crossSectionLogs(const InteractionTables& tables) {
  CrossSectionLogs logs{};
  for (int i = 1; i <= tables.crossSectionRows && i <= kMaxCrossSectionRows; ++i) {
    logs.energy[i] = std::log(tables.crossSection[i].energy);
    logs.coherent[i] = std::log(tables.crossSection[i].coherent);
    logs.incoherent[i] = std::log(tables.crossSection[i].incoherent);
    logs.photoelectric[i] = std::log(tables.crossSection[i].photoelectric);
  }
  return logs;
}

InteractionData interactionData(const InteractionTables& tables, const CrossSectionLogs& logs,
                                float energy) {
  const float* columns[4] = {logs.energy, logs.coherent, logs.incoherent, logs.photoelectric};
  return interpolate(upperCrossSectionRow(tables, energy), energy,
                     [&](int row, int column) { return columns[column][row]; });
}

ScatterSample sampleIncoherent(const InteractionTables& tables, RandomState& random, float energy) {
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
      cosine = clampCosine(cosine);
      angle = std::atan(std::sqrt(1.0f - cosine * cosine) / cosine);
      if (angle < 0.0f) angle = angle + kPi;
    }

    const float x = std::sin(angle / 2.0f) * energy / kWavelengthEnergy;
    if (x < 10.0f) {
      const int i = upperScatteringRowByX(tables, x);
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

ScatterSample sampleCoherent(const InteractionTables& tables, RandomState& random, float energy) {
  for (;;) {
    const float f = drawUniform(random) * tables.F45;
    const int i = upperScatteringRowByF(tables, f);
    const ScatteringRow& lo = tables.scattering[i - 1];
    const ScatteringRow& hi = tables.scattering[i];
    const float x = lo.x + (hi.x - lo.x) * (f - lo.F) / (hi.F - lo.F);
    // h = sin(Theta / 2); beyond 1 the momentum transfer is out of reach at E.
    const float h = x * kWavelengthEnergy / energy;
    if (h > 1.0f) continue;
    float cosine = 1.0f - 2.0f * h * h;
    const float r = drawUniform(random);
    if (!(2.0f * r <= 1.0f + cosine * cosine)) continue;
    cosine = clampCosine(cosine);
    return ScatterSample{energy, cosine, std::sqrt(1.0f - cosine * cosine)};
  }
}

void rotateDirection(PhotonState& photon, float cosAngle, float sinAngle, RandomState& random) {
  const float psi = 2.0f * kPi * drawUniform(random);
  const float cosPsi = std::cos(psi);
  const float sinPsi = std::sin(psi);
  const float c = clampCosine(photon.sinTheta * sinAngle * cosPsi + photon.cosTheta * cosAngle);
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
