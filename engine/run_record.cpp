#include "run_record.h"

#include <ctime>
#include <nlohmann/json.hpp>

std::string formatRunRecord(const RunRecord& r) {
  nlohmann::ordered_json j;
  j["engine"] = {{"name", "Morvek"}, {"version", kEngineVersion}};
  j["mode"] = "parallel";
  j["arguments"] = r.arguments;
  j["options"] = {{"yes", r.options.yes},
                  {"threads", r.options.threads ? nlohmann::ordered_json(*r.options.threads) : nullptr},
                  {"seed", r.options.seedOrDefault()},
                  {"estimator", r.options.estimator}};
  j["seed"] = r.options.seedOrDefault();
  j["estimator"] = r.options.estimator;
  j["threads"] = r.threads;
  j["mpi_processes"] = r.processes;
  j["batches"] = r.batches;
  j["histories"] = {{"requested", r.historiesRequested}, {"run", r.historiesRun}};
  j["start"] = r.start;
  j["finish"] = r.finish;
  j["wall_seconds"] = r.wallSeconds;
  j["cpu_seconds"] = r.cpuSeconds;
  j["histories_per_second"] = r.wallSeconds > 0 ? static_cast<double>(r.historiesRun) / r.wallSeconds : 0.0;
  nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
  for (const InputDigest& d : r.inputs) inputs.push_back({{"file", d.file}, {"sha256", d.sha256}});
  j["inputs"] = inputs;
  j["outputs"] = r.outputs;
  // Mean doses over the phantom's regions, as ratios to the in-air reference
  // like the result file's values, each with its standard uncertainty.
  nlohmann::ordered_json regions = nlohmann::ordered_json::array();
  if (r.regions)
    for (int k = 0; k < kRegionCount; ++k) {
      const RegionDose& row = (*r.regions)[k];
      nlohmann::ordered_json entry;
      entry["region"] = std::string(kRegionNames[k]);
      auto put = [&entry](const char* name, const RegionFigure& figure) {
        entry[name] = figure.value;
        entry[std::string(name) + "_sd"] = figure.sd ? nlohmann::ordered_json(*figure.sd) : nullptr;
      };
      put("total", row.total);
      put("primary", row.primary);
      put("scattered", row.scattered);
      regions.push_back(entry);
    }
  j["regions"] = regions;
  return j.dump(2) + "\n";
}

std::string isoTime(int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string besideResult(const std::string& resultName, const std::string& ending) {
  const std::string dos3 = ".dos3";
  if (resultName.size() > dos3.size() && resultName.compare(resultName.size() - dos3.size(), dos3.size(), dos3) == 0)
    return resultName.substr(0, resultName.size() - dos3.size()) + ending;
  return resultName + ending;
}
