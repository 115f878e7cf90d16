#include "run_record.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

using nlohmann::json;

namespace {

double number(const json& entry, const std::string& region, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number() || !std::isfinite(it->get<double>()))
    throw std::runtime_error("region \"" + region + "\": \"" + key + "\" is not a finite number");
  return it->get<double>();
}

std::optional<double> optionalNumber(const json& entry, const std::string& region, const std::string& key) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
    throw std::runtime_error("region \"" + region + "\": \"" + key + "\" is not a number from 0 up");
  return it->get<double>();
}

}  // namespace

RunRecord parseRunRecord(const std::string& text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& error) {
    throw std::runtime_error("is not JSON (byte " + std::to_string(error.byte) + ")");
  }
  if (!root.is_object()) throw std::runtime_error("is not a JSON object");

  RunRecord record;
  if (const auto it = root.find("estimator"); it != root.end() && it->is_string()) record.estimator = *it;
  if (const auto it = root.find("mode"); it != root.end() && it->is_string()) record.mode = *it;
  if (const auto it = root.find("seed"); it != root.end() && it->is_number_unsigned())
    record.seed = it->get<uint64_t>();
  if (const auto it = root.find("histories"); it != root.end() && it->is_object())
    if (const auto run = it->find("run"); run != it->end() && run->is_number())
      record.historiesRun = run->get<double>();
  const auto regions = root.find("regions");
  if (regions == root.end() || regions->is_null() || (regions->is_array() && regions->empty())) return record;
  if (!regions->is_array()) throw std::runtime_error("\"regions\" is not a list");

  RegionTable table;
  std::array<bool, kRegionCount> seen{};
  for (const json& entry : *regions) {
    if (!entry.is_object() || !entry.contains("region") || !entry["region"].is_string())
      throw std::runtime_error("a region entry has no \"region\" name");
    const std::string name = entry["region"];
    int r = 0;
    while (r < kRegionCount && kRegionNames[std::size_t(r)] != name) ++r;
    if (r == kRegionCount) throw std::runtime_error("unknown region \"" + name + "\"");
    if (seen[std::size_t(r)]) throw std::runtime_error("region \"" + name + "\" is listed twice");
    seen[std::size_t(r)] = true;
    RegionDose& row = table[std::size_t(r)];
    const struct {
      RegionFigure* figure;
      const char* key;
    } figures[] = {{&row.total, "total"}, {&row.primary, "primary"}, {&row.scattered, "scattered"}};
    for (const auto& f : figures) {
      f.figure->value = number(entry, name, f.key);
      f.figure->sd = optionalNumber(entry, name, std::string(f.key) + "_sd");
    }
  }
  for (int r = 0; r < kRegionCount; ++r)
    if (!seen[std::size_t(r)])
      throw std::runtime_error("region \"" + std::string(kRegionNames[std::size_t(r)]) + "\" is missing");
  record.regions = table;
  return record;
}
