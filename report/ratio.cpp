#include "ratio.h"

#include <algorithm>
#include <cmath>

RunPairing pairingOf(const RunIdentity& run, const RunIdentity& other) {
  if (!run.resultSha256.empty() && run.resultSha256 == other.resultSha256) return RunPairing::SameFile;
  if (run.mode == "exact" && other.mode == "exact") return RunPairing::SameStream;
  if (run.mode == "parallel" && other.mode == "parallel" && run.seed && other.seed)
    return *run.seed == *other.seed ? RunPairing::SameSeed : RunPairing::Independent;
  const auto known = [](const std::string& mode) { return mode == "exact" || mode == "parallel"; };
  if (known(run.mode) && known(other.mode) && run.mode != other.mode) return RunPairing::Independent;
  return RunPairing::Unknown;
}

std::optional<Ratio> ratioOf(const RegionFigure& run, const RegionFigure& other, bool sameFile) {
  if (run.value == 0.0 || !std::isfinite(run.value) || !std::isfinite(other.value)) return std::nullopt;
  if (sameFile && other.value == run.value) return Ratio{1.0, 0.0};
  Ratio ratio{other.value / run.value, std::nullopt};
  if (run.sd && other.sd) {
    // Relative uncertainties add in quadrature; written without dividing
    // by the other value, so that an other value of 0 needs no case.
    const double a = ratio.value * *run.sd / run.value;
    const double b = *other.sd / run.value;
    ratio.sd = std::sqrt(a * a + b * b);
  }
  return ratio;
}

bool withinTwoSigma(double a, double sa, double b, double sb) {
  return std::fabs(b - a) <= 2.0 * std::sqrt(sa * sa + sb * sb);
}

Rgb ratioColour(double ratio) {
  if (!(ratio > 0.0)) return {0, 0, 160};  // dose only in the run: deepest blue
  // 0 at equal doses, +-1 at a factor of two.
  const double t = std::clamp(std::log2(ratio), -1.0, 1.0);
  const int fade = int(std::lround(255.0 * (1.0 - std::fabs(t))));
  if (t >= 0) return {255, fade, fade};
  return {fade, fade, 255};
}

Rgb ratioCellColour(double run, double other, std::optional<double> runSd, std::optional<double> otherSd) {
  if (run == 0.0 && other == 0.0) return {255, 255, 255};
  if (runSd && otherSd && withinTwoSigma(run, *runSd, other, *otherSd)) return kNeutralColour;
  return ratioColour(run > 0.0 ? other / run : HUGE_VAL);
}
