#pragma once
// Whether a run's photon weights and tallies stay inside the range of a
// 4-byte float. A ray's weight is the filtration's transmission relative to
// the central ray's; a profile thinner away from the centre than at it makes
// that ratio exp(+(L1 - L) mu_f), which for a thick central path outgrows any
// float long before the tallies are summed.
#include <string>
#include <string_view>

#include "interaction_tables.h"
#include "run_conditions.h"

// Why the weights or tallies of these conditions could leave the float range
// (with the largest weight and where it arises), or "" when they cannot.
std::string weightRangeProblem(const RunConditions& conditions, const InteractionTables& tables);

// The same check for conditions about to be written as joken.dat into
// `directory`, with the tables found there; "" when the conditions cannot be
// read or the tables cannot be loaded (the engine then reports those itself).
// The refusal reads as the engine's: "joken.dat: ...".
std::string weightRangeProblemIn(std::string_view jokenText, const std::string& directory);
