#include "interaction_tables.h"

#include <cmath>

#include "input_file.h"

namespace {

// The highest photon energy of a run (bin 300, keV); the cross-section lookup
// needs a row above it.
constexpr float kHighestPhotonEnergy = 150.0f;

void readCrossSections(InteractionTables& tables, InputFile& file) {
  const int n =
      file.freeInteger(file.nextLine("the number of cross-section rows"), 0, "the number of cross-section rows");
  if (n < 2 || n > kMaxCrossSectionRows)
    file.fail("the number of cross-section rows is " + std::to_string(n) + "; it must lie in 2.." +
              std::to_string(kMaxCrossSectionRows));
  tables.crossSectionRows = n;
  file.freeReal(file.nextLine("line 2"), 0, "the value of line 2");

  for (int i = 1; i <= n; ++i) {
    const std::string row = "cross-section row " + std::to_string(i);
    const std::string_view line = file.nextLine(row);
    CrossSectionRow& r = tables.crossSection[i];
    r.energy = file.realField(line, 1, 9, 3, BlankField::IsError, "the energy") * 1000.0f;
    r.coherent = file.realField(line, 10, 10, 3, BlankField::IsError, "the coherent coefficient");
    r.incoherent = file.realField(line, 20, 10, 3, BlankField::IsError, "the incoherent coefficient");
    r.photoelectric = file.realField(line, 30, 10, 3, BlankField::IsError, "the photoelectric coefficient");
    // The lookups interpolate on logarithms over ascending energies.
    if (!(r.coherent > 0 && r.incoherent > 0 && r.photoelectric > 0))
      file.fail("every coefficient of a cross-section row must be positive");
    if (!(r.energy > 0)) file.fail("the energy must be positive");
    if (i > 1 && !(r.energy > tables.crossSection[i - 1].energy)) file.fail("the energies must ascend strictly");
  }
  if (!(tables.crossSection[n].energy > kHighestPhotonEnergy))
    file.fail("the last cross-section energy must exceed 0.150 MeV, the highest photon energy of a run");

  for (int i = 1; i <= kScatteringRows; ++i) {
    const std::string row = "scattering-function row " + std::to_string(i);
    const std::string_view line = file.nextLine(row);
    ScatteringRow& r = tables.scattering[i];
    r.x = file.realField(line, 1, 10, 3, BlankField::IsError, "x");
    r.F = file.realField(line, 11, 12, 5, BlankField::IsError, "F");
    r.S = file.realField(line, 23, 12, 5, BlankField::IsError, "S");
    if (i > 1) {
      const ScatteringRow& before = tables.scattering[i - 1];
      if (!(r.x > before.x)) file.fail("the x values must ascend strictly");
      if (!(r.F >= before.F && r.S >= before.S)) file.fail("F and S must not decrease");
    }
  }
  tables.F45 = tables.scattering[kScatteringRows].F;
  tables.S45 = tables.scattering[kScatteringRows].S;
  if (!(tables.F45 > 0 && tables.S45 > 0)) file.fail("F and S of the last row must be positive");
}

// 300 lines, line i for spectrum bin i; `column`/`width`/`decimals` locate the
// coefficient kept, `fields` lists every field the line must hold.
struct Field {
  int firstColumn, width, decimals;
};

template <size_t FieldCount>
void readBinTable(float (&target)[kSpectrumBins + 1], const std::string& path, const Field (&fields)[FieldCount],
                  size_t kept, const char* name) {
  InputFile file(path);
  for (int bin = 1; bin <= kSpectrumBins; ++bin) {
    const std::string_view line = file.nextLine("the line of bin " + std::to_string(bin));
    for (size_t f = 0; f < FieldCount; ++f) {
      const float value = file.realField(line, fields[f].firstColumn, fields[f].width, fields[f].decimals,
                                         BlankField::IsError, f == kept ? name : "an unused field");
      if (f == kept) {
        if (!(value >= 0)) file.fail(std::string(name) + " must not be negative");
        target[bin] = value;
      }
    }
  }
}

}  // namespace

void loadInteractionData(InteractionTables& tables, const std::string& directory) {
  loadCrossSectionFile(tables, pathInDirectory(directory, kCrossSectionFile));
  loadAirTransferFile(tables, pathInDirectory(directory, kAirTransferFile));
  loadFilterFile(tables, pathInDirectory(directory, kFilterFile));
}

void loadCrossSectionFile(InteractionTables& tables, const std::string& path) {
  InputFile file(path);
  readCrossSections(tables, file);
}

void loadCrossSectionText(InteractionTables& tables, const std::string& name, std::string_view text) {
  InputFile file(name, text);
  readCrossSections(tables, file);
}

void loadAirTransferFile(InteractionTables& tables, const std::string& path) {
  const Field air[] = {{1, 9, 3}, {10, 12, 4}};
  readBinTable(tables.airEnergyTransfer, path, air, 1, "mu_tr");
}

void loadFilterFile(InteractionTables& tables, const std::string& path) {
  const Field filter[] = {{1, 10, 3}, {11, 13, 5}, {24, 13, 5}, {37, 13, 5}, {50, 13, 5}};
  readBinTable(tables.filterAttenuation, path, filter, 2, "mu_f");
}
