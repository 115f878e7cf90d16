#pragma once
// Synthetic reference data of realistic shape, built in memory, for tests and
// benchmarks that must not depend on the delivered data files: soft-tissue-like
// cross sections, scattering functions, a race-track chest phantom and a
// 120 kV-like spectrum with a bow-tie filtration profile.
#include <cmath>

#include "run_state.h"

namespace synthetic {

// Cross sections that follow power laws between rows, so that log-log
// interpolation reproduces them exactly: coherent ~ E^-1.9, incoherent slowly
// falling, photoelectric ~ E^-3.
inline float coherentAt(double e) { return static_cast<float>(0.62 * std::pow(e / 5.0, -1.9)); }
inline float incoherentAt(double e) { return static_cast<float>(0.18 * std::pow(e / 30.0, -0.08)); }
inline float photoelectricAt(double e) { return static_cast<float>(41.0 * std::pow(e / 5.0, -3.0)); }

// Momentum transfer grid of the scattering-function table: 0 to 1 in steps of
// 0.05, then geometric up to 20 per Angstrom.
inline double scatteringX(int row) {
  if (row <= 21) return 0.05 * (row - 1);
  return 1.0 * std::pow(20.0 / 1.0, (row - 21) / 24.0);
}
// Cumulative coherent form-factor distribution, density ~ x / (1 + (x/a)^2)^2.
inline double formFactorCumulative(double x) {
  const double a = 0.45;
  return 40.0 * (1.0 - 1.0 / (1.0 + (x / a) * (x / a)));
}
// Incoherent scattering function, rising from 0 to about 3.4 (electrons).
inline double incoherentFunction(double x) { return 3.4 * (1.0 - std::exp(-std::pow(x / 0.6, 1.5))); }

inline void fillTables(InteractionTables& t) {
  const double energies[] = {1.0, 5.0, 10.0, 15.0, 20.0, 30.0, 40.0, 50.0, 60.0, 80.0, 100.0, 150.0, 200.0};
  const int n = sizeof(energies) / sizeof(energies[0]);
  t.crossSectionRows = n;
  for (int i = 1; i <= n; ++i) {
    const double e = energies[i - 1];
    t.crossSection[i] = {static_cast<float>(e), coherentAt(e), incoherentAt(e), photoelectricAt(e)};
  }
  for (int i = 1; i <= kScatteringRows; ++i) {
    const double x = scatteringX(i);
    t.scattering[i] = {static_cast<float>(x), static_cast<float>(formFactorCumulative(x)),
                       static_cast<float>(incoherentFunction(x))};
  }
  t.F45 = t.scattering[kScatteringRows].F;
  t.S45 = t.scattering[kScatteringRows].S;
  for (int i = 1; i <= kSpectrumBins; ++i) {
    const double e = 0.5 * i;
    // Air energy transfer and aluminium-like filter attenuation per cm.
    t.airEnergyTransfer[i] = static_cast<float>(0.022 + 3600.0 / (e * e * e));
    t.filterAttenuation[i] = static_cast<float>(2.7 * (0.15 + 25000.0 / (e * e * e)));
  }
}

// Widths of one axis; the last edge is exact when they add up to boxSize.
inline void setAxis(CellAxis& axis, int count, float width, int wideCell, float wideWidth, float boxSize) {
  axis.count = count;
  for (int i = 1; i <= count; ++i) axis.width[i] = i == wideCell ? wideWidth : width;
  buildEdges(axis, boxSize);
}

// The adult chest: a race track of two half-discs of radius 11 cm joined by a
// 10 cm straight section, with two elliptic lungs; no lung in the end slabs.
inline void fillAdultPhantom(PhantomMap& p, float lungDensity) {
  p.width = 32.0f, p.halfWidth = 16.0f, p.depth = 22.0f, p.halfDepth = 11.0f;
  p.length = 20.0f, p.halfLength = 10.0f;
  setAxis(p.columns, 111, 0.2f, 56, 10.0f, p.width);
  setAxis(p.rows, 110, 0.2f, 0, 0.0f, p.depth);
  p.slabs.count = 3;
  p.slabs.width[1] = 1.8f, p.slabs.width[2] = 16.4f, p.slabs.width[3] = 1.8f;
  buildEdges(p.slabs, p.length);
  p.density[1] = 1.0f, p.density[2] = lungDensity, p.density[3] = 0.001293f;
  for (int iy = 1; iy <= 110; ++iy) {
    const double y = 0.2 * iy - 0.1 - 11.0;
    for (int ix = 1; ix <= 111; ++ix) {
      const double x = (p.columns.edge[ix - 1] + p.columns.edge[ix]) / 2.0 - 16.0;
      const double bx = std::fabs(x) > 5.0 ? std::fabs(x) - 5.0 : 0.0;
      const bool body = bx * bx + y * y < 11.0 * 11.0;
      const double lx = (std::fabs(x) - 7.0) / 4.5, ly = (y + 1.0) / 7.0;
      const bool lung = body && lx * lx + ly * ly < 1.0;
      const int8_t central = lung ? 2 : (body ? 1 : 3);
      p.code[iy][2][ix] = central;
      p.code[iy][1][ix] = p.code[iy][3][ix] = central == 2 ? 1 : central;
    }
  }
}

// Default conditions: adult, lung 0.25, FCD 60 cm, beam 40 cm x 5 cm, a
// 120 kV-like spectrum and a bow-tie profile out to 20 cm.
inline void fillConditions(RunConditions& c, float historyCount) {
  c.phantomCode = 1;
  c.lungDensity = 0.25f;
  c.focusDistance = 60.0f;
  c.beamWidthRotation = 40.0f;
  c.beamWidthAxial = 5.0f;
  c.historyCount = historyCount;
  c.profileLastIndex = 20;
  for (int j = 1; j <= 21; ++j) {
    const float d = static_cast<float>(j - 1);
    c.profilePosition[j] = d;
    c.profileThickness[j] = 0.3f + 0.004f * d * d;
  }
  c.profilePosition[22] = c.profilePosition[21] + 5.0f;
  c.profileThickness[22] = c.profileThickness[21];
  double sum = 0;
  double raw[kSpectrumBins + 1] = {};
  for (int i = 1; i <= 240; ++i) {
    const double e = 0.5 * i;
    raw[i] = (120.0 - e) * std::exp(-std::pow(28.0 / e, 3.0));
    sum += raw[i];
  }
  c.binLimit = 1;
  for (int i = 1; i <= kSpectrumBins; ++i) {
    c.spectrumWeight[i] = static_cast<float>(raw[i] / sum);
    if (raw[i] > 0) c.binLimit = i + 1;
  }
  deriveBeamGeometry(c);
}

// A whole run state with the synthetic data, seeded and with empty tallies.
inline void fillRun(RunState& run, float historyCount = 1e6f) {
  seedGenerator(run.random);
  fillTables(run.tables);
  fillConditions(run.conditions, historyCount);
  fillAdultPhantom(run.phantom, run.conditions.lungDensity);
  run.dose = DoseGrid{};
  run.air = AirReference{};
}

}  // namespace synthetic
