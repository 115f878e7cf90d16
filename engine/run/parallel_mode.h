#pragma once
// The parallel mode's choice of world: a voxel world named by --phantom runs
// in its own driver (voxel_driver.h), every other phantom in the map
// driver (parallel_driver.h).
#include "driver.h"
#include "parallel_driver.h"
#include "process_group.h"
#include "run_state.h"

int runParallelMode(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);
