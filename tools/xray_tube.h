#pragma once
// Sample X-ray spectra of a tungsten-anode tube with aluminium filtration and
// an aluminium bow-tie filter, written as spectrum files (comma-separated text:
// comment line, direction table, 300 energy rows of 0.5 keV).
#include <string>
#include <vector>

struct TubeSettings {
  double tubeVoltage;              // kV, the electron energy T0 in keV
  double anodeAngle = 12.0;        // degrees between the target face and the central ray
  double inherentAluminium = 2.5;  // mm Al equivalent (tube window, oil, housing)
  double addedAluminium = 3.5;     // mm Al
};

// Bow-tie filter: extra aluminium path of the direction at `distance` cm from the
// centre (at the focus to rotation-centre distance), mm. Zero at the centre,
// growing like the chord deficit of a circle to 50 mm at 20 cm.
double bowTieAluminium(double distance);

// The directions of the files: 0, 1, ..., 20 cm from the centre.
std::vector<double> directionDistances();

// Photon fluence of the central direction in each 0.5 keV bin (index 0 is
// bin 1 at 0.5 keV, ..., index 299 bin 300 at 150 keV), in arbitrary units:
// thick-target bremsstrahlung plus tungsten K lines, after self-filtration in
// the anode and the inherent and added filtration.
std::vector<double> centralSpectrum(const TubeSettings& tube);

// The spectrum file for `tube`, CR LF line ends. Every direction's spectrum is
// the central one attenuated by that direction's extra aluminium path at the
// bin energy; fluences are scaled so that the central maximum is 1.
std::string spectrumFileText(const TubeSettings& tube);

// Name of the sample file for a tube voltage, e.g. "Sample-120kV.csv".
std::string spectrumFileName(const TubeSettings& tube);
