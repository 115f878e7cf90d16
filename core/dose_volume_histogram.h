#pragma once
// Cumulative dose-volume histograms of a voxel run's organs: for each dose
// level D, the fraction of the organ's volume that receives at least D.
//
// Sampling: the organs are the world's organ labels at the world's own voxels
// (voxelGridOf); each world voxel takes the dose of the dose cell that holds
// it (the engine's cells are whole world voxels), and all world voxels have
// the same volume. The fraction is of the organ's whole volume: a voxel
// without dose (outside the dose volume, or a value that is not a number)
// counts in the organ's volume but never as receiving a dose, so a curve
// starts below 1 by the share of the organ without data (`voxelsWithDose`
// tells it). Pure (no Qt).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "voxel_scene.h"

// Dose levels 0, step, 2 step, ..., (count - 1) step, per cent of the in-air kerma.
struct DvhLevels {
  double step = 1;
  int count = 101;
  double at(int k) const { return k * step; }
};

// Levels from 0 to at least `maxDose` in `intervals` equal steps of a round
// size (1, 2 or 5 times a power of ten).
DvhLevels dvhLevelsUpTo(double maxDose, int intervals = 100);

// For each level, the fraction of `doses` (one per voxel of equal volume; a
// value that is not finite has no dose) that are at least that level; all 0
// for no voxels.
std::vector<double> cumulativeFractions(std::span<const float> doses, const DvhLevels& levels);

struct OrganDvh {
  int label = 0;
  std::string organ;
  int64_t voxels = 0;                   // the organ's world voxels
  int64_t voxelsWithDose = 0;           // those with a dose
  double maxDose = 0;                   // the largest dose among them (0 when none)
  std::vector<double> fractionAtLeast;  // per level
};

// Every organ of the scene's world (none without a world), in the world's
// organ order, for dose component `component`.
std::vector<OrganDvh> organDvhs(const VoxelScene& scene, int component, const DvhLevels& levels);

// The largest dose any organ voxel receives (0 without a world or dose).
double largestOrganDose(const VoxelScene& scene, int component);

// The dose that a share `q` (0..1) of all organ voxels with a dose do not
// exceed, to 1/20000 of the largest (0 without a world or dose): the DVH's
// range, so that a few cells of little mass and large noise (a cell mostly of
// air at the skin) do not squeeze every curve against the axis.
double organDoseQuantile(const VoxelScene& scene, int component, double q);
