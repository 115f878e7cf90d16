#pragma once
// The region tables as CSV text (plain ASCII, LF line ends, "." decimal
// point). Doses are the dimensionless ratios of the result file (dose
// relative to the air kerma at the rotation centre without the phantom),
// not per cent; an unknown uncertainty is an empty field.
#include <string>

#include "ratio.h"
#include "regions.h"

// Header "region,total,total_sd,primary,primary_sd,scattered,scattered_sd",
// then one row per region in table order. Given the air kerma at the rotation
// centre without the phantom (mGy), six more columns hold the same figures in
// mGy: "total_mgy,total_sd_mgy,primary_mgy,primary_sd_mgy,scattered_mgy,
// scattered_sd_mgy" (each figure times `airKerma`).
std::string regionsCsv(const RegionTable& table, std::optional<double> airKerma = std::nullopt);

// Header "region,total,other_total,ratio,ratio_sd,runs": total dose of the
// run, of the other run, their ratio other / run with its uncertainty, and
// how the two runs' random numbers relate (pairingField), the same in every
// row so that each row can be read alone.
std::string compareCsv(const RegionTable& run, const RegionTable& other, RunPairing pairing,
                       std::optional<uint64_t> seed);

// The "runs" field: "independent", "unknown", "same seed N", "same stream"
// (both exact mode) or "same file". ratio_sd assumes independent runs; with a
// shared seed or stream it is not the uncertainty of the ratio.
std::string pairingField(RunPairing pairing, std::optional<uint64_t> seed);

// A number as CSV writes it: up to 6 significant digits, shortest form.
std::string csvNumber(double value);
