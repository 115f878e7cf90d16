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

// A figure as a dose in mGy, given the air kerma at the rotation centre
// without the phantom (mGy) that the result's ratios are relative to: the
// value and its uncertainty times `airKerma`, to about the resolution of the
// per-cent text (a ratio step of 1e-4 times the air kerma, rounded to the
// power of ten not finer), e.g. "14.39 ± 0.20" at 20 mGy, "0.3598 ± 0.0050"
// at 0.5 mGy.
std::string milligrayText(const RegionFigure& figure, double airKerma);

// The argument of --air-kerma: a finite number above 0, in mGy ("20",
// "2.5e1"); nothing for anything else (text, 0, a negative, inf, nan, trailing
// characters).
std::optional<double> airKermaArgument(const std::string& text);
std::string ratioText(const std::optional<Ratio>& ratio);  // "—" when there is none

// How a run drew its random numbers, from its record, as short lines:
// {"Mode: exact (single stream)"}, {"Mode: parallel", "Seed: 7"}, or that
// the record does not say.
std::vector<std::string> seedLines(const std::string& mode, std::optional<uint64_t> seed);
