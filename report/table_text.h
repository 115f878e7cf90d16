#pragma once
// Figures of the report's tables as text: doses in per cent with two
// decimals, ratios with three, each followed by its standard uncertainty
// when known ("12.34 ± 0.05", "0.987 ± 0.012").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ratio.h"
#include "regions.h"

std::string percentText(const RegionFigure& figure);
std::string ratioText(const std::optional<Ratio>& ratio);  // "—" when there is none

// How a run drew its random numbers, from its record, as short lines:
// {"Mode: exact (single stream)"}, {"Mode: parallel", "Seed: 7"}, or that
// the record does not say.
std::vector<std::string> seedLines(const std::string& mode, std::optional<uint64_t> seed);
