#include "simulation.h"

#include "dose_grid.h"
#include "source.h"
#include "transport.h"

void simulateHistories(RunState& run, int part, int bin, int64_t histories) {
  const FocusPosition focus = placeFocus(run.conditions.focusDistance, part);
  AttenuationCache cache(run.tables, run.phantom);
  auto score = [&run](const PhotonState& p, float deposit, DepositKind kind) {
    return scoreDeposit(run.dose, run.phantom, p.X, p.Y, p.Z, deposit, p.weight, p.scatterClass,
                        kind) != ScoreOutcome::EndHistory;
  };
  for (int64_t h = 0; h < histories; ++h) {
    PhotonState photon;
    if (!startHistory(run, focus, bin, photon)) continue;
    runHistory(run.tables, run.phantom, run.random, cache, photon, score);
  }
}
