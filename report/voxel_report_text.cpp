#include "voxel_report_text.h"

#include <cmath>
#include <cstdio>

namespace {

std::string quoted(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string shortest(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Places after the point that show `sd` to two significant digits.
int decimalsFor(double sd) {
  if (!(sd > 0) || !std::isfinite(sd)) return 2;
  const int d = 1 - int(std::floor(std::log10(sd)));
  return d < 0 ? 0 : (d > 6 ? 6 : d);
}

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string relativeSd(const OrganRow& row) {
  if (!(row.percentAirKerma > 0)) return {};
  return significant(100.0 * row.percentAirKermaSd / row.percentAirKerma, 3);
}

}  // namespace

std::string significant(double value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string voxelOrgansCsv(const std::vector<OrganRow>& rows) {
  std::string out =
      "id,organ,mass_g,percent_air_kerma,percent_air_kerma_sd,relative_sd_percent,ev_per_history,ev_per_history_sd\n";
  for (const OrganRow& r : rows)
    out += std::to_string(r.id) + "," + quoted(r.organ) + "," + shortest(r.massG) + "," + shortest(r.percentAirKerma) +
           "," + shortest(r.percentAirKermaSd) + "," + relativeSd(r) + "," + shortest(r.evPerHistory) + "," +
           shortest(r.evPerHistorySd) + "\n";
  return out;
}

std::vector<std::string> organTableCells(const OrganRow& row) {
  const int decimals = decimalsFor(row.percentAirKermaSd);
  const std::string relative =
      row.percentAirKerma > 0 ? fixed(100.0 * row.percentAirKermaSd / row.percentAirKerma, 2) : std::string("-");
  return {row.organ, fixed(row.massG, 1), fixed(row.percentAirKerma, decimals), fixed(row.percentAirKermaSd, decimals),
          relative};
}

std::vector<std::string> voxelProvenanceLines(const VoxelScene& s) {
  std::vector<std::string> lines;
  if (!s.record) {
    lines.push_back("Run record " + s.recordName + ": not used (see the notice); the run's conditions are unknown.");
    return lines;
  }
  const RecordContent& r = *s.record;
  const VoxelRunFacts& f = s.facts;
  std::string run = "Run record " + s.recordName + " (its SHA-256 digests match " + s.doseName + ")";
  if (!r.engineName.empty()) run += "; engine " + r.engineName + " " + r.engineVersion;
  if (!r.start.empty()) run += "; started " + r.start;
  if (!r.finish.empty()) run += ", finished " + r.finish;
  if (r.threads) run += "; " + std::to_string(*r.threads) + " threads";
  lines.push_back(run);
  std::string histories = "Histories: ";
  histories += f.historiesRun ? std::to_string(*f.historiesRun) : std::string("not recorded");
  histories += "; seed " + (f.seed ? std::to_string(*f.seed) : std::string("not recorded"));
  histories += "; estimator " + (f.estimator.empty() ? std::string("not recorded") : f.estimator);
  if (f.doseVoxelMm) histories += "; dose voxel asked " + shortest(*f.doseVoxelMm) + " mm";
  lines.push_back(histories);
  std::string source = "Source: " + (f.sourcePath.empty() ? std::string("not recorded") : f.sourcePath);
  if (!f.sourceDescription.empty()) source += " (" + f.sourceDescription + ")";
  if (!f.field.empty()) source += "; field " + f.field;
  if (f.energyKev) source += "; " + shortest(*f.energyKev) + " keV";
  if (!f.spectrumReading.empty()) source += "; spectrum: " + f.spectrumReading;
  lines.push_back(source);
  std::string world = "Voxel world: ";
  if (s.world) {
    world += s.world->name + " (" + s.worldRecorded + ", found at " + s.worldPath.string() +
             "; SHA-256 of the description and its volumes match the record)";
  } else {
    world += (f.worldName.empty() ? std::string("") : f.worldName + " ") + "(" +
             (s.worldRecorded.empty() ? std::string("no description named") : s.worldRecorded) +
             ": not used, see the notice; no anatomy, organ names or DVH)";
  }
  lines.push_back(world);
  return lines;
}
