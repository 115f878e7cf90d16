#pragma once
// The texts of a voxel world's report, free of Qt: the organ table as CSV
// (STEM-organs.csv) and as the page's cells, and the provenance lines from
// the run record and the world check.
#include <string>
#include <vector>

#include "voxel_scene.h"

// STEM-organs.csv: the header
// `id,organ,mass_g,percent_air_kerma,percent_air_kerma_sd,relative_sd_percent,ev_per_history,ev_per_history_sd`
// then one row per organ of NAME-organs.csv (values as read, the relative
// sigma 100 sd / dose to 3 significant digits, empty for a dose of 0); "\n"
// line ends; an organ name quoted when it holds a comma, a quote or a line
// break. Only the header when the organ table is not used.
std::string voxelOrgansCsv(const std::vector<OrganRow>& rows);

// The page's cells of a row: organ, mass (g, 1 decimal), dose and sigma (%, the sigma to two significant
// digits and the dose to the same place), relative sigma (%, 2 decimals; "-" for a dose of 0).
std::vector<std::string> organTableCells(const OrganRow& row);

// The provenance lines of the page: the record (belongs or why not), engine,
// histories, seed, estimator, source, spectrum, field, world (name, file and
// the digest check's result), dose grid, times.
std::vector<std::string> voxelProvenanceLines(const VoxelScene& scene);

// A number rounded to `significant` digits, without exponent for everyday sizes.
std::string significant(double value, int digits);
