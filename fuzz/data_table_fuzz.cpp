// One of the engine's interaction-data tables (FUZZ_TABLE) read from a
// working directory whose other files are the shipped ones: tables it accepts
// are usable, and the coefficients kept are strtof's reading of their columns.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "interaction_tables.h"

namespace {

const std::filesystem::path& workDirectory() {
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) expect::fail("no temporary directory");
    for (const char* name : {"ICRUSoft.dat", "AirMUtr.dat", "Mus.dat"})
      std::filesystem::copy_file(std::filesystem::path(VELTARO_DATA_DIR) / name, std::filesystem::path(pattern) / name);
    return std::filesystem::path(pattern);
  }();
  return directory;
}

// A fixed field of `line` (1-based columns) compared with strtof when it
// holds a plain number with a decimal point.
void compareField(std::string_view line, size_t first, size_t width, float value, int bin) {
  if (line.size() < first) return;
  std::string field;
  for (char c : line.substr(first - 1, width))
    if (c != ' ') field += c;
  if (field.find('.') == std::string::npos || expect::plainNumberLength(field) != field.size()) return;
  const expect::DecimalF d = expect::strtofOf(field);
  if (d.outOfRange) return;
  if (value != d.value) expect::fail("bin " + std::to_string(bin) + " differs from strtof: " + expect::shown(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = workDirectory() / FUZZ_TABLE;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  auto tables = std::make_unique<InteractionTables>();
  try {
    loadInteractionData(*tables, workDirectory().string());
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find(".dat") != std::string::npos, "a refusal that names no file");
    return 0;
  }
  const InteractionTables& t = *tables;
  expect::check(t.crossSectionRows >= 2 && t.crossSectionRows <= kMaxCrossSectionRows, "cross-section rows");
  for (int i = 1; i <= t.crossSectionRows; ++i) {
    const CrossSectionRow& r = t.crossSection[i];
    expect::check(std::isfinite(r.energy) && r.energy > 0 && r.coherent > 0 && r.incoherent > 0 &&
                      r.photoelectric > 0 && std::isfinite(r.coherent) && std::isfinite(r.incoherent) &&
                      std::isfinite(r.photoelectric),
                  "a cross-section row not finite and positive");
    if (i > 1) expect::check(r.energy > t.crossSection[i - 1].energy, "energies not ascending");
  }
  for (int i = 2; i <= kScatteringRows; ++i)
    expect::check(t.scattering[i].x > t.scattering[i - 1].x && t.scattering[i].F >= t.scattering[i - 1].F &&
                      t.scattering[i].S >= t.scattering[i - 1].S,
                  "scattering rows not ascending");
  for (int bin = 1; bin <= kSpectrumBins; ++bin)
    expect::check(std::isfinite(t.airEnergyTransfer[bin]) && t.airEnergyTransfer[bin] >= 0 &&
                      std::isfinite(t.filterAttenuation[bin]) && t.filterAttenuation[bin] >= 0,
                  "a bin coefficient not finite or negative");

  const std::string_view name = FUZZ_TABLE;
  if (name == "ICRUSoft.dat") return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int bin = 1; bin <= kSpectrumBins && !text.empty(); ++bin) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (name == "AirMUtr.dat")
      compareField(line, 10, 12, t.airEnergyTransfer[bin], bin);
    else
      compareField(line, 24, 13, t.filterAttenuation[bin], bin);
  }
  return 0;
}
