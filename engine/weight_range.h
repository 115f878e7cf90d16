#pragma once
// Whether a run's photon weights and tallies stay inside the range of a
// 4-byte float. A ray's weight is the filtration's transmission relative to
// the central ray's; a profile thinner away from the centre than at it makes
// that ratio exp(+(L1 - L) mu_f), which for a thick central path outgrows any
// float long before the tallies are summed.
#include <string>

#include "interaction_tables.h"
#include "run_conditions.h"

// Why the weights or tallies of these conditions could leave the float range
// (with the largest weight and where it arises), or "" when they cannot.
std::string weightRangeProblem(const RunConditions& conditions, const InteractionTables& tables);
