#include "provenance.h"

#include <cmath>
#include <cstdio>

#include "number_format.h"

namespace {

std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Whole counts as integers, anything else with up to six significant digits.
std::string count(double value) {
  if (std::fabs(value) < 1e15 && value == std::floor(value)) return number(value, "%.0f");
  return number(value, "%.6g");
}

std::string orNotRecorded(const std::string& text) { return text.empty() ? "not recorded" : text; }

// How a part of the dose was found, from the record's word for it
// ("quadrature": computed; `sampledWord`: from the histories, said as
// `sampledText`). The exact mode samples both; a parallel record names only
// a computed part (the engine leaves out what every run without its options
// had), so a part it does not name was sampled. Without a mode nothing is known.
std::string partFound(const RecordContent& c, const std::string& word, const char* sampledWord,
                      const char* sampledText) {
  if (word == "quadrature") return "computed (quadrature)";
  if (word == sampledWord || c.mode == "exact" || (word.empty() && c.mode == "parallel")) return sampledText;
  return word.empty() ? "not recorded" : word;
}

}  // namespace

std::string phantomGloss(int phantomCode) {
  switch (phantomCode) {
    case 1:
      return "adult (成 人)";
    case 2:
      return "10-year-old (10歳児)";
    case 3:
      return "5-year-old (5歳児)";
    default:
      return "1-year-old (1歳児)";
  }
}

std::string phantomGloss(const RunData& run) {
  if (!run.described) return phantomGloss(run.header.phantomCode);
  if (!run.describedRead) return "described in " + run.descriptionFile + " (not read)";
  std::string name = run.outline.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + " (described in " + run.descriptionFile + ")";
}

std::vector<std::string> conditionLines(const ResultHeader& header, const std::string& phantom) {
  std::string spectrum = header.spectrumLine;
  while (!spectrum.empty() && (spectrum.back() == ' ' || spectrum.back() == '\r')) spectrum.pop_back();
  return {
      "Phantom: " + phantom,
      "Lung density: " + veltaro::formatPlain(header.lungDensity) + " g/cm³",
      "Spectrum: " + spectrum,
      "SAD: " + veltaro::formatNumber(header.focusDistance, "#0.0") + " cm",
      "Field at SAD: " + veltaro::formatNumber(header.beamWidthRotation, "#0.0") + " × " +
          veltaro::formatNumber(header.beamWidthAxial, "#0.0") + " cm",
      "Histories requested: " + veltaro::formatNumber(header.historyCount, "0.0E+00"),
  };
}

std::vector<std::string> inputDigestTexts(const RunData& run) {
  std::vector<std::string> texts;
  if (!run.hasRecord) return texts;
  for (const auto& input : run.record.inputs)
    texts.push_back(orNotRecorded(input.file) + " " + orNotRecorded(input.sha256));
  return texts;
}

std::vector<std::string> provenanceLines(const RunData& run) {
  const std::string recordName = runRecordPath(run.result).filename().string();
  if (!run.hasRecord)
    return {"Provenance: no usable run record (" + recordName + ")" +
            (run.notice.empty() ? std::string(": there is none beside the result.")
                                : std::string(": the notice above says why."))};
  const RecordContent& c = run.record;
  const std::string engine = c.engineName.empty() && c.engineVersion.empty()
                                 ? std::string("not recorded")
                                 : c.engineName + (c.engineVersion.empty() ? "" : " " + c.engineVersion);
  std::string first = "Provenance (" + recordName + "): engine " + engine + "; mode " + orNotRecorded(c.mode) +
                      "; estimator " + orNotRecorded(c.estimator) + "; seed " +
                      (c.seed ? std::to_string(*c.seed) : std::string(c.mode == "exact" ? "none (exact mode)"
                                                                                         : "not recorded")) +
                      "; threads " + (c.threads ? std::to_string(*c.threads) : "not recorded") + "; MPI processes " +
                      (c.mpiProcesses ? std::to_string(*c.mpiProcesses) : "not recorded");
  if (c.targetUncertainty) first += "; target uncertainty " + count(*c.targetUncertainty) + " %";
  first += "; in-air reference " + partFound(c, c.reference, "tally", "tallied") + "; primary dose " +
           partFound(c, c.primaryMethod, "histories", "sampled");
  const std::string second =
      "Histories requested " + (c.historiesRequested ? count(*c.historiesRequested) : "not recorded") + ", run " +
      (c.historiesRun ? count(*c.historiesRun) : "not recorded") + "; start " + orNotRecorded(c.start) + "; finish " +
      orNotRecorded(c.finish) + "; wall time " + (c.wallSeconds ? count(*c.wallSeconds) + " s" : "not recorded") +
      "; CPU time " + (c.cpuSeconds ? count(*c.cpuSeconds) + " s" : "not recorded");
  std::vector<std::string> lines = {first, second};
  if (c.inputs.empty()) lines.push_back("Input digests: not recorded");
  return lines;
}

std::vector<std::string> regionDefinitionLines(const RunData& run) {
  const char* names[3] = {"centre", "anterior", "lateral"};
  const char* boxes[3] = {"centre |X|, |Z| < 1 cm", "anterior |X| < 0.5 cm, 0.5 to 1.5 cm below the front surface",
                          "lateral |Z| < 0.5 cm, 0.5 to 1.5 cm inside the side"};
  std::string first = "Regions: ";
  // Only the regions the phantom has: a description may give some of them.
  // A described phantom's regions are its own discs; never the chest
  // phantoms' boxes in their place, even when its description is not read.
  std::string undrawn;
  for (int k = 0; k < 3; ++k) {
    if (!run.regions[std::size_t(k)].present) continue;
    const std::optional<RegionDisc>& disc = run.regionDiscs[std::size_t(k)];
    if (!disc && run.described) {
      undrawn += (undrawn.empty() ? "" : ", ") + std::string(names[k]);
      continue;
    }
    char text[160];
    if (disc)
      std::snprintf(text, sizeof text, "%s a disc %.2f cm across at X %.2f, Z %.2f cm", names[k], disc->diameter,
                    disc->x, disc->y);
    else
      std::snprintf(text, sizeof text, "%s", boxes[k]);
    first += first == "Regions: " ? "" : " ";
    first += text;
    first += ";";
  }
  if (!undrawn.empty())
    first += (first == "Regions: " ? "" : " ") + undrawn + " as " + run.descriptionFile + " defines " +
             (undrawn.find(',') == std::string::npos ? "it" : "them") +
             (run.describedRead ? ";" : " (not read, so not shown);");
  const bool anterior = run.regions[std::size_t(Region::Anterior)].present;
  const bool lateral = run.regions[std::size_t(Region::Lateral)].present;
  std::string weighted;
  if (run.regions[std::size_t(Region::Weighted)].present)
    weighted = anterior && lateral
                   ? "weighted = 1/3 centre + 2/3 of the mean of anterior and lateral (the CTDI_w weighting); "
                   : std::string("weighted = 1/3 centre + 2/3 ") + (anterior ? "anterior" : "lateral") +
                         " (the CTDI_w weighting, with the one peripheral region the phantom has); ";
  if (first == "Regions: ") first += "no centre, anterior or lateral region (the description gives none);";
  return {first, weighted + "lung and soft_tissue: every cell whose centre lies in that tissue of the phantom map."};
}

std::string primaryBoundCaption(double bound) {
  return "Primary: bound " + veltaro::formatNumber(100.0 * bound, "##0.00") + " %";
}

std::string primaryBoundLine(double bound) {
  return "Primary computed (quadrature): its σ map shows the record's bound, " +
         veltaro::formatNumber(100.0 * bound, "##0.00") + " % of the dose (cells above 1 % of the largest primary).";
}
