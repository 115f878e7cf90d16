#include "region_csv.h"

#include <cstdio>

#include "own_tables.h"

std::string csvNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

namespace {

std::string field(const std::optional<double>& value) { return value ? csvNumber(*value) : std::string(); }

std::optional<double> times(const std::optional<double>& value, double factor) {
  return value ? std::optional<double>(*value * factor) : std::nullopt;
}

}  // namespace

std::string regionsCsv(const RegionTable& table, std::optional<double> airKerma) {
  std::string out(veltaro::kRegionTableHeader);
  if (airKerma) out += ",total_mgy,total_sd_mgy,primary_mgy,primary_sd_mgy,scattered_mgy,scattered_sd_mgy";
  out += "\n";
  for (int r = 0; r < kRegionCount; ++r) {
    const RegionDose& row = table[std::size_t(r)];
    if (!row.present) continue;  // a region the phantom does not have
    out += std::string(kRegionNames[std::size_t(r)]);
    for (const RegionFigure* figure : {&row.total, &row.primary, &row.scattered})
      out.append(",").append(csvNumber(figure->value)).append(",").append(field(figure->sd));
    if (airKerma)
      for (const RegionFigure* figure : {&row.total, &row.primary, &row.scattered})
        out.append(",")
            .append(csvNumber(figure->value * *airKerma))
            .append(",")
            .append(field(times(figure->sd, *airKerma)));
    out += "\n";
  }
  return out;
}

std::string pairingField(RunPairing pairing, std::optional<uint64_t> seed) {
  switch (pairing) {
    case RunPairing::Independent:
      return "independent";
    case RunPairing::SameSeed:
      return seed ? "same seed " + std::to_string(*seed) : "same seed";
    case RunPairing::SameStream:
      return "same stream";
    case RunPairing::SameFile:
      return "same file";
    case RunPairing::Unknown:
      break;
  }
  return "unknown";
}

std::string compareCsv(const RegionTable& run, const RegionTable& other, RunPairing pairing,
                       std::optional<uint64_t> seed) {
  const std::string runs = pairingField(pairing, seed);
  std::string out = std::string(veltaro::kCompareTableHeader) + "\n";
  for (int r = 0; r < kRegionCount; ++r) {
    // A region only one phantom has: its figure, an empty field for the other.
    if (!run[std::size_t(r)].present && !other[std::size_t(r)].present) continue;
    const bool both = run[std::size_t(r)].present && other[std::size_t(r)].present;
    const RegionFigure& a = run[std::size_t(r)].total;
    const RegionFigure& b = other[std::size_t(r)].total;
    const std::optional<Ratio> ratio = both ? ratioOf(a, b, pairing == RunPairing::SameFile) : std::nullopt;
    out.append(kRegionNames[std::size_t(r)]).append(",");
    if (run[std::size_t(r)].present) out.append(csvNumber(a.value));
    out.append(",");
    if (other[std::size_t(r)].present) out.append(csvNumber(b.value));
    out.append(",");
    if (ratio)
      out.append(csvNumber(ratio->value)).append(",").append(field(ratio->sd));
    else
      out.append(",");
    out.append(",").append(runs).append("\n");
  }
  return out;
}
