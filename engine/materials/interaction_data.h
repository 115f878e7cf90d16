#pragma once
// The engine's interaction-data files: ICRUSoft.dat (soft-tissue cross sections
// and scattering functions), AirMUtr.dat (air energy-absorption coefficient per
// spectrum bin) and Mus.dat (aluminium filter attenuation per spectrum bin).
#include <string>
#include <vector>

#include "materials.h"

// Photon energies of the cross-section rows, keV, ascending: one row below 5 keV
// (above the K edges of the tissue's trace elements, the highest being
// potassium at 3.6 keV) and the last above 150 keV.
std::vector<double> crossSectionEnergies();

// Momentum-transfer values x of the 45 scattering-function rows, 1/Angstrom:
// 0, then geometric from 0.01 to 12.5, each rounded to the three significant
// digits the file holds.
std::vector<double> scatteringGrid();

// Cumulative coherent distribution F(x) = integral over x'^2 from 0 to x of the
// squared form factor, at each value of the ascending `grid` (grid[0] = 0).
std::vector<double> cumulativeFormFactor(const Material& m, const std::vector<double>& grid);
// The same integral from a to b (Simpson's rule in x on a fixed number of steps).
double formFactorIntegral(const Material& m, double a, double b);

// Spectrum bin i (1..300) stands for 0.5 * i keV.
inline constexpr int kBins = 300;
inline double binEnergy(int bin) { return 0.5 * bin; }

// Whole file contents, CR LF line ends.
std::string icruSoftText();
std::string airEnergyTransferText();
// Cross sections and scattering functions of any material in the layout of
// ICRUSoft.dat (icruSoftText is this for ICRU-44 soft tissue).
std::string crossSectionText(const Material& m);
// The mass energy-absorption coefficient of any material per spectrum bin in
// the layout of AirMUtr.dat (airEnergyTransferText is this for dry air).
std::string energyAbsorptionText(const Material& m);

// The materials of described phantoms and the names of their two files: the
// cross-section file (ICRUSoft.dat layout) and the per-bin energy-absorption
// file (AirMUtr.dat layout; none for air, whose file is AirMUtr.dat itself).
struct MaterialFiles {
  const Material& material;
  const char* crossSectionFile;
  const char* energyAbsorptionFile;
};
std::vector<MaterialFiles> describedMaterials();
std::string filterAttenuationText();
