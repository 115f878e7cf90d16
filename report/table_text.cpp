#include "table_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::string percentText(const RegionFigure& figure) {
  std::string text = fixed(100.0 * figure.value, 2);
  if (figure.sd) text += " ± " + fixed(100.0 * *figure.sd, 2);
  return text;
}

std::string milligrayText(const RegionFigure& figure, double airKerma) {
  // The per-cent text resolves 1e-4 of the ratio; in mGy that is 1e-4 of
  // the air kerma, shown to the nearest power of ten not finer than that.
  const int decimals = std::clamp(int(std::floor(4.0 - std::log10(airKerma) + 1e-9)), 0, 9);
  std::string text = fixed(airKerma * figure.value, decimals);
  if (figure.sd) text += " ± " + fixed(airKerma * *figure.sd, decimals);
  return text;
}

std::optional<double> airKermaArgument(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

std::string ratioText(const std::optional<Ratio>& ratio) {
  if (!ratio) return "—";
  std::string text = fixed(ratio->value, 3);
  if (ratio->sd) text += " ± " + fixed(*ratio->sd, 3);
  return text;
}

std::vector<std::string> seedLines(const std::string& mode, std::optional<uint64_t> seed) {
  if (mode == "exact") return {"Mode: exact (single stream)"};
  if (mode == "parallel") return {"Mode: parallel", seed ? "Seed: " + std::to_string(*seed) : "Seed: not recorded"};
  return {"Mode, seed: not recorded"};
}
