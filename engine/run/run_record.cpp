#include "run_record.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "parallel_estimate.h"
#include "text_io.h"

namespace {

using Json = nlohmann::ordered_json;

bool validUtf8(const std::string& bytes) {
  try {
    (void)Json(bytes).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

std::string hexBytes(const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  return text;
}

// `object[key]` = the name, with its bytes in `key_hex` when they are not UTF-8.
void putName(Json& object, const std::string& key, const std::string& bytes) {
  object[key] = bytes;
  if (!validUtf8(bytes)) object[key + "_hex"] = hexBytes(bytes);
}

Json conditionsJson(const RunConditions& c) {
  Json j;
  j["phantom_code"] = c.phantomCode;
  j["lung_density"] = c.lungDensity;
  putName(j, "spectrum_name", trimmedName(c.spectrumName));
  putName(j, "result_name", trimmedName(c.resultName));
  j["focus_distance"] = c.focusDistance;
  j["beam_width_rotation"] = c.beamWidthRotation;
  j["beam_width_axial"] = c.beamWidthAxial;
  j["history_count"] = c.historyCount;
  return j;
}

Json regionsJson(const RegionTable& table) {
  // Mean doses over the phantom's regions, as ratios to the in-air reference
  // like the result file's values, each with its standard uncertainty.
  Json regions = Json::array();
  // A region the phantom does not have is left out, never written as 0.
  for (int k = 0; k < kRegionCount; ++k) {
    const RegionDose& row = table[k];
    if (!row.present) continue;
    Json entry;
    entry["region"] = std::string(kRegionNames[k]);
    if (k == int(Region::Weighted)) {
      // Which regions it weighs and how, as they may lack anterior or lateral.
      const std::array<double, 3> shares =
          weightedShares(table[int(Region::Centre)].present, table[int(Region::Anterior)].present,
                         table[int(Region::Lateral)].present);
      Json weighting = Json::object();
      for (int part = 0; part < 3; ++part)
        if (shares[part] > 0) weighting[std::string(kRegionNames[part])] = shares[part];
      entry["weighting"] = weighting;
    }
    auto put = [&entry](const char* name, const RegionFigure& figure) {
      entry[name] = figure.value;
      entry[std::string(name) + "_sd"] = figure.sd ? Json(*figure.sd) : nullptr;
    };
    put("total", row.total);
    put("primary", row.primary);
    put("scattered", row.scattered);
    regions.push_back(entry);
  }
  return regions;
}

// The arguments as given, and their bytes in hex where one is not UTF-8.
void putArguments(Json& j, const RunRecord& r) {
  j["arguments"] = r.arguments;
  Json argumentBytes = Json::array();
  bool anyInvalid = false;
  for (const std::string& argument : r.arguments) {
    const bool valid = validUtf8(argument);
    anyInvalid = anyInvalid || !valid;
    argumentBytes.push_back(valid ? Json(nullptr) : Json(hexBytes(argument)));
  }
  if (anyInvalid) j["arguments_hex"] = argumentBytes;
}

// The parallel mode's options and what they chose: the seed, the estimator,
// and a computed reference or primary.
void putParallelOptions(Json& j, const RunRecord& r) {
  j["options"] = {{"yes", r.options.yes},
                  {"threads", r.options.threads ? Json(*r.options.threads) : nullptr},
                  {"seed", r.options.seedOrDefault()},
                  {"estimator", r.options.estimator},
                  {"target_uncertainty", r.options.targetUncertainty ? Json(*r.options.targetUncertainty) : nullptr}};
  j["options"]["field"] = r.options.field;
  if (!r.options.phantom.empty()) putName(j["options"], "phantom", r.options.phantom);
  if (!r.options.spectrum.empty()) putName(j["options"], "spectrum", r.options.spectrum);
  if (r.options.energy) j["options"]["energy_kev"] = *r.options.energy;
  if (r.phantomAsymmetry)
    j["phantom_asymmetry"] = {{"left_right_cells", r.phantomAsymmetry->leftRight},
                              {"top_bottom_cells", r.phantomAsymmetry->topBottom}};
  j["seed"] = r.options.seedOrDefault();
  j["estimator"] = r.options.estimator;
  // A tallied reference is what every run without the option had; only the
  // computed one is named, with its estimated quadrature error.
  if (r.options.reference != "tally") {
    j["options"]["reference"] = r.options.reference;
    j["reference"] = r.options.reference;
    j["reference_relative_error"] = r.referenceRelativeError;
  }
  // Likewise the primary dose: only a computed one is named. Its error per
  // cell is the primary's uncertainty in the uncertainty file.
  if (r.options.primary != "histories") {
    j["options"]["primary"] = r.options.primary;
    if (r.primaryComputed)
      j["primary"] = {
          {"method", "quadrature"},
          {"fan_nodes", r.primaryFanNodes},
          {"relative_error", r.primaryRelativeError},
          {"error_measure", "mean over the centre region's cells of the change from every second fan node, relative"},
          {"relative_error_bound", r.primaryRelativeErrorBound},
          {"bound_measure",
           "largest stated error relative to the value over the cells above 1e-2 of the largest "
           "primary dose"}};
    else
      j["primary"] = {{"method", "histories"}};
  }
}

// The inputs' and the set's files with their digests.
void putDigests(Json& j, const RunRecord& r) {
  Json inputs = Json::array();
  for (const InputDigest& d : r.inputs) {
    Json entry;
    putName(entry, "file", d.file);
    entry["sha256"] = d.sha256;
    inputs.push_back(entry);
  }
  j["inputs"] = inputs;
  Json files = Json::array();
  for (const SetFileDigest& f : r.files) {
    Json entry;
    entry["role"] = f.role;
    putName(entry, "file", f.file);
    entry["sha256"] = f.sha256;
    files.push_back(entry);
  }
  j["files"] = files;
}

}  // namespace

std::string formatRunRecord(const RunRecord& r) {
  Json j;
  j["record_version"] = kRunRecordVersion;
  j["engine"] = {{"name", "Morvek"}, {"version", kEngineVersion}};
  j["mode"] = r.parallel ? "parallel" : "exact";
  putArguments(j, r);
  if (r.parallel) {
    putParallelOptions(j, r);
  } else {
    // One fixed random stream; deposits scored at the interaction points.
    j["options"] = {{"yes", r.options.yes}};
    j["seed"] = nullptr;
    j["estimator"] = "analog";
  }
  j["threads"] = r.threads;
  j["mpi_processes"] = r.processes;
  j["batches"] = r.batches;
  if (r.conditions) j["conditions"] = conditionsJson(*r.conditions);
  j["histories"] = {{"requested", r.historiesRequested}, {"run", r.historiesRun}};
  if (r.airKermaPerHistory)
    j["air_kerma_per_history"] = {{"kev_per_g", *r.airKermaPerHistory},
                                  {"gy", *r.airKermaPerHistory * kGrayPerKevPerGram}};
  if (r.parallel) {
    // The measure is named in the record, so that a reader need not know it.
    j["target_uncertainty"] = nullptr;
    if (r.target)
      j["target_uncertainty"] = {{"percent", r.target->percent},
                                 {"measure", std::string(kUncertaintyMeasure)},
                                 {"reached", r.target->reached},
                                 {"ended_by", r.target->byTarget ? "target" : "history_count"}};
  }
  j["start"] = r.start;
  j["finish"] = r.finish;
  j["wall_seconds"] = r.wallSeconds;
  j["cpu_seconds"] = r.cpuSeconds;
  j["histories_per_second"] = r.wallSeconds > 0 ? static_cast<double>(r.historiesRun) / r.wallSeconds : 0.0;
  putDigests(j, r);
  j["regions"] = r.regions ? regionsJson(*r.regions) : Json::array();
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string isoTime(int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
