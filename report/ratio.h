#pragma once
// Comparing two independent runs: ratios of their doses with the
// uncertainty carried over from both, and whether two values differ by more
// than their noise.
#include <cstdint>
#include <optional>
#include <string>

#include "regions.h"

// How the random numbers of two runs relate, from their records and the
// digests of their result files.
struct RunIdentity {
  std::string mode;              // "exact", "parallel", "" when not recorded
  std::optional<uint64_t> seed;  // parallel mode
  std::string resultSha256;      // of the result file as read
};
enum class RunPairing {
  Independent,  // different seeds, or different generators (one run exact, one parallel)
  Unknown,      // a run's mode or seed is not recorded
  SameSeed,     // both parallel with one seed: the same random numbers wherever the runs agree
  SameStream,   // both exact: the exact mode's one fixed stream
  SameFile,     // the same result file (equal SHA-256): a run compared with itself
};
RunPairing pairingOf(const RunIdentity& run, const RunIdentity& other);

// other / run, with its standard uncertainty by first-order propagation for
// independent runs, sd(r) = r sqrt((sa/a)^2 + (sb/b)^2); unknown unless both
// uncertainties are known. Nothing when the run's value is 0. A run compared
// with itself (`sameFile`, equal figures) has the ratio 1 with no
// uncertainty at all: the two figures are one number.
struct Ratio {
  double value = 0.0;
  std::optional<double> sd;
};
std::optional<Ratio> ratioOf(const RegionFigure& run, const RegionFigure& other, bool sameFile = false);

// True when |b - a| <= 2 sqrt(sa^2 + sb^2): the two values agree within
// twice the standard uncertainty of their difference.
bool withinTwoSigma(double a, double sa, double b, double sb);

// The colour of a ratio map cell, red, green, blue 0..255: white at 1, deeper
// red up to 2 and above, deeper blue down to 1/2 and below, on a logarithmic
// scale; a cell whose difference lies within its noise is light grey.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
Rgb ratioColour(double ratio);
inline constexpr Rgb kNeutralColour{215, 215, 215};

// The colour of one cell of a ratio map other / run: white where neither run
// has dose (outside the body), neutral where both uncertainties are known
// and the difference lies within 2 sigma, otherwise ratioColour (a dose in
// the other run only counts as the largest ratio).
Rgb ratioCellColour(double run, double other, std::optional<double> runSd, std::optional<double> otherSd);
