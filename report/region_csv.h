#pragma once
// The region tables as CSV text (plain ASCII, LF line ends, "." decimal
// point). Doses are the dimensionless ratios of the result file (dose
// relative to the air kerma at the rotation centre without the phantom),
// not per cent; an unknown uncertainty is an empty field.
#include <string>

#include "regions.h"

// Header "region,total,total_sd,primary,primary_sd,scattered,scattered_sd",
// then one row per region in table order.
std::string regionsCsv(const RegionTable& table);

// Header "region,total,other_total,ratio,ratio_sd": total dose of the run,
// of the other run, and their ratio other / run with its uncertainty.
std::string compareCsv(const RegionTable& run, const RegionTable& other);

// A number as CSV writes it: up to 6 significant digits, shortest form.
std::string csvNumber(double value);
