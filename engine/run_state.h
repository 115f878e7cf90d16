#pragma once
// Everything one run owns, created once before the banner and passed
// explicitly; several independent runs could live in one process.
#include "dose_grid.h"
#include "interaction_tables.h"
#include "phantom.h"
#include "random.h"
#include "run_conditions.h"

struct RunState {
  RandomState random;
  InteractionTables tables;
  RunConditions conditions;
  PhantomMap phantom;
  DoseGrid dose;
  AirReference air;
};
