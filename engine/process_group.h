#pragma once
// The processes that share a parallel run. Started without mpirun the group is
// this process alone and MPI is never touched; under mpirun (see
// startedByMpirun) main builds a group whose operations are MPI calls.
#include <cstdint>
#include <functional>

#include "batch_tally.h"

struct ProcessGroup {
  int rank = 0;
  int size = 1;
  // Whether `ok` holds on every process (each process must call it).
  std::function<bool(bool ok)> allAgree = [](bool ok) { return ok; };
  // Adds every process's moments into rank 0's (exact integer sums).
  std::function<void(DoseMoments&)> reduceToRoot = [](DoseMoments&) {};
  // The sum of a number over all processes, on every process.
  std::function<double(double)> sum = [](double x) { return x; };
  // Waits for every process.
  std::function<void()> barrier = [] {};
};

// Whether this process was started by mpirun (its launcher leaves the world
// size or the process-manager rank in the environment).
bool startedByMpirun();
