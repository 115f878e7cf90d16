#pragma once
// The engine's physical reference tables, loaded once before the run starts:
// soft-tissue cross sections and scattering functions (ICRUSoft.dat), the air
// energy-transfer coefficient (AirMUtr.dat) and the filter attenuation (Mus.dat).
#include <string>
#include <string_view>

inline constexpr int kMaxCrossSectionRows = 35;
inline constexpr int kScatteringRows = 45;
inline constexpr int kSpectrumBins = 300;

// The table files, read from the engine's working directory.
inline constexpr const char* kCrossSectionFile = "ICRUSoft.dat";
inline constexpr const char* kAirTransferFile = "AirMUtr.dat";
inline constexpr const char* kFilterFile = "Mus.dat";

struct CrossSectionRow {
  float energy;         // keV (the file gives MeV)
  float coherent;       // cm^2/g, Rayleigh scattering
  float incoherent;     // cm^2/g, Compton scattering
  float photoelectric;  // cm^2/g
};

struct ScatteringRow {
  float x;  // momentum transfer sin(theta/2) * E / 12.4, 1/Angstrom
  float F;  // cumulative coherent form-factor distribution, non-decreasing
  float S;  // incoherent scattering function, non-decreasing
};

struct InteractionTables {
  int crossSectionRows = 0;                                     // N, 2..35
  CrossSectionRow crossSection[kMaxCrossSectionRows + 1] = {};  // rows 1..N
  ScatteringRow scattering[kScatteringRows + 1] = {};           // rows 1..45
  float F45 = 0;                                                // F of row 45
  float S45 = 0;                                                // S of row 45
  float airEnergyTransfer[kSpectrumBins + 1] = {};              // mu_tr(i), cm^2/g, bins 1..300
  float filterAttenuation[kSpectrumBins + 1] = {};              // mu_f(i), 1/cm, bins 1..300
};

// Reads ICRUSoft.dat, AirMUtr.dat and Mus.dat from `directory` in that order.
// Throws InputError naming the file, line and problem.
void loadInteractionData(InteractionTables& tables, const std::string& directory = ".");

// The three files one by one, from any path, in the layouts of ICRUSoft.dat
// (cross sections and scattering functions of any material), AirMUtr.dat and
// Mus.dat.
void loadCrossSectionFile(InteractionTables& tables, const std::string& path);
void loadAirTransferFile(InteractionTables& tables, const std::string& path);
void loadFilterFile(InteractionTables& tables, const std::string& path);
// The cross sections and scattering functions from `text` in the layout of
// ICRUSoft.dat (a table computed in memory); `name` stands for it in messages.
void loadCrossSectionText(InteractionTables& tables, const std::string& name, std::string_view text);
