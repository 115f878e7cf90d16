#pragma once
// A run in a voxel world: histories in work units on a pool of threads, the
// organ table and the dose volume with their standard errors, normalised to
// the in-air kerma at the isocentre.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rotation_source.h"
#include "voxel_grid.h"
#include "voxel_tally.h"
#include "voxel_transport.h"

struct VoxelRunSettings {
  int64_t histories = 1000000;
  uint64_t seed = 1;
  int threads = 1;
  RotationPlan plan;
  FieldShape shape;
  PhotonSpectrum spectrum;
  double doseCellMm = 2.5;
  // Analog by default: in the reference torso the track-length estimator's
  // walk makes a history 7.8 times as long, which leaves it behind for all
  // but four organs (engine/README.md, "Runs in a voxel world").
  VoxelEstimator estimator = VoxelEstimator::Analog;
  // The blocks' majorants by default; the grid's single one stays for
  // comparison (bench/voxel_bench.cpp, the tests).
  VoxelMajorant majorant = VoxelMajorant::Blocks;
  // Splitting and roulette along the axis (AxialSplitting): the distance per
  // doubling of the importance beyond the beam's span, cm; 0 for none.
  // (The programs' default is kVoxelSplittingCm, options.h.)
  double splittingStepCm = 0;
  bool splittingRoulette = true;
  // Called now and then on the calling thread with the share of units done.
  std::function<void(double)> progress = {};
  // Once set, no further unit starts and the run fails with RunStopped.
  const std::atomic<bool>* stop = nullptr;
  // Several processes: this one runs the units u with u mod processes ==
  // rank, and `addToRoot` (ProcessGroup's) brings every process's sums to
  // rank 0, whose result is the run's; the others' results are empty.
  int rank = 0, processes = 1;
  std::function<void(const std::string&, const std::function<void(const std::string&)>&)> addToRoot = {};
};

struct OrganDose {
  int label = 0;
  std::string name;
  double massG = 0;
  double evPerHistory = 0, evPerHistorySd = 0;
  double percentAirKerma = 0, percentAirKermaSd = 0;
};

struct VoxelRunResult {
  int64_t histories = 0;
  int64_t units = 0;
  std::vector<OrganDose> organs;
  DoseCells cells;
  // Per cell, x fastest: dose in per cent of the in-air kerma, and its 1 sigma.
  std::vector<float> total, primary, scattered;
  std::vector<float> totalSd, primarySd, scatteredSd;
  double airKerma = 0;  // keV/g per history, free in air at the isocentre
  double seconds = 0;   // the histories' wall time
};

// The in-air kerma at the isocentre per emitted photon, keV/g: the field's
// fluence on the central ray at the focus distance, times the spectrum's
// energy times the air's mass energy-absorption coefficient, times the air's
// transmission over the focus distance when the world stands in air.
double isocentreAirKerma(const VoxelPhysics& physics, const FieldShape& shape, const PhotonSpectrum& spectrum);

// The number of work units of a run: fixed by the history count alone, so the
// result is the same for any thread count.
int64_t voxelUnits(int64_t histories);

// The splitting of a run: the beam's span along the axis in the grid's
// frame (the focus's planes, widened by the field's divergence to the far
// side of the grid), doubling every `settings.splittingStepCm`.
AxialSplitting axialSplittingOf(const VoxelGrid& grid, const VoxelRunSettings& settings);

VoxelRunResult runVoxelWorld(const VoxelGrid& grid, const VoxelPhysics& physics, const VoxelRunSettings& settings);
