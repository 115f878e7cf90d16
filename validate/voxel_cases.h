#pragma once
// The published reference cases run in voxel worlds: the voxelized adult
// torso (AAPM Report 195, Case 5: energy per emitted photon in each of 17
// organs, the focus at a fixed angle or turning continuously) and the 32 cm
// PMMA cylinder in a fixed fan (Case 4.1: energy per emitted photon in four
// 1 cm slices from the beam plane). Both run in this process with the
// engine's voxel transport; their worlds are shipped under worlds/ beside the
// tool.
#include <cstdint>
#include <string>
#include <vector>

#include "voxel_run.h"

inline constexpr const char* kTorsoCase = "tg195-5";
inline constexpr const char* kCylinderCase = "tg195-4.1";
inline constexpr const char* kTorsoWorld = "worlds/TG195-Case5.json";
inline constexpr const char* kCylinderWorld = "worlds/TG195-Case4.1.json";

// The source of each case (focus 60 cm from the axis, the flat rectangle):
// the torso's field 50 cm wide and 10 mm along the axis at the isocentre;
// the cylinder's 32 cm wide and `collimationMm` along the axis.
FieldShape torsoField();
FieldShape cylinderField(double collimationMm);

// STEM.csv of a case: `label` names the first column ("organ" or "volume"),
// then ev_per_history and ev_per_history_sd, one row per organ of the world
// in its order.
std::string organCsv(const std::string& label, const std::vector<OrganDose>& organs);

// Writes `bytes` to a temporary beside `path` and renames it into place, so
// that a reader never sees half a file; false when that fails.
bool writeWholeFile(const std::string& path, const std::string& bytes);

// A seed: a whole number 0..2^64-1 in decimal digits; nothing else (a sign
// would otherwise wrap -1 to 2^64-1).
bool parseSeed(const std::string& text, uint64_t& seed);

// Runs `veltaro-validate tg195-5 ...` or `veltaro-validate tg195-4.1 ...`
// (argv[1] is the case); the exit status.
int runVoxelCase(int argc, char** argv);
