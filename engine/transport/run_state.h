#pragma once
// Everything one run owns, created once before the banner and passed
// explicitly; several independent runs could live in one process.
#include <vector>

#include "dose_grid.h"
#include "file_digest.h"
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
  // The digests of the input files as they were read, for the run record.
  std::vector<InputDigest> inputs;
};
