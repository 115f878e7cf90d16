#include "table_text.h"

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
