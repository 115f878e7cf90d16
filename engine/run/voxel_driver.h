#pragma once
// Morvek's parallel mode in a voxel world (`--phantom WORLD.json` naming a
// voxel world): the conditions of joken.dat (focus distance, beam widths,
// histories, spectrum and result name) with the world, the focus's path of
// the options, and a result set of its own: NAME.nrrd (total, primary and
// scattered dose in per cent of the in-air kerma at the isocentre),
// NAME-sd.nrrd (their 1 sigma), NAME-organs.csv and the run record
// NAME.run.json, which binds every file by its digest.
#include <string>
#include <vector>

#include "driver.h"
#include "options.h"
#include "parallel_driver.h"
#include "process_group.h"
#include "voxel_run.h"

// Whether the run's phantom is a voxel world (read from `directory`).
bool runsVoxelWorld(const RunOptions& options, const std::string& directory);

// The focus's path the options choose (a continuous rotation when none is given).
RotationPlan rotationPlanOf(const RunOptions& options);

// The names of a voxel result's files beside the result name NAME.dos3:
// NAME.nrrd, NAME-sd.nrrd, NAME-organs.csv, NAME.run.json (the record last).
std::vector<std::string> voxelResultNames(const std::string& resultName);

// The run; the exit status (as runParallelEngine's).
int runVoxelEngine(EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group);
