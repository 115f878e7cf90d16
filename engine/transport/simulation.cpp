#include "simulation.h"

void simulateHistories(RunState& run, int part, int bin, int64_t histories) {
  const FocusPosition focus = placeFocus(run.conditions.focusDistance, part);
  AttenuationCache cache(run.tables, run.phantom);
  // The exact mode's own walk: its results are fixed to the bit.
  runHistories<ExactWalk>(run.conditions, run.tables, run.phantom, cache, focus, bin, histories, run.random, run.dose,
                          run.air);
}
