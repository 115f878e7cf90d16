#include "simulation.h"

// Histories are not simulated yet; the driver's loops run with this step empty.
void simulateHistories(RunState&, int, int, int64_t) {}
