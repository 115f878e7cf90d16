#include "parallel_mode.h"

#include "voxel_driver.h"

int runParallelMode(RunState& run, EngineIo& io, const ParallelSetup& setup, const ProcessGroup& group) {
  if (runsVoxelWorld(setup.options, io.directory)) return runVoxelEngine(io, setup, group);
  if (setup.options.voxelOptions()) {
    if (group.rank == 0)
      io.err << "Morvek: --projections, --continuous, --angle, --start-angle, --pitch, --scan-length, "
                "--dose-voxel and --splitting apply to voxel worlds, and "
             << setup.options.phantom << " is not one.\nMorvek: run stopped before it started." << std::endl;
    return kExitInputFailure;
  }
  return runParallelEngine(run, io, setup, group);
}
