#pragma once
// The photon histories of one focus position and one energy bin.
#include <cstdint>

#include "run_state.h"

// Runs `histories` histories of spectrum bin `bin` (energy 0.5 * bin keV) from
// focus position `part` (1..9, the focus at 10 * part - 5 degrees).
void simulateHistories(RunState& run, int part, int bin, int64_t histories);
