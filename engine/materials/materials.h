#pragma once
// Materials of the reference data, as mixtures of elements by mass fraction,
// and their interaction coefficients from xraylib (independent-atom model).
#include <string>
#include <vector>

struct ElementShare {
  int Z;
  double massFraction;
};

struct Material {
  std::string name;
  std::vector<ElementShare> elements;  // mass fractions sum to 1
  double density;                      // g/cm^3
};

// ICRU Report 44 soft tissue (four-component composition plus trace elements).
const Material& icruSoftTissue();
// Dry air near sea level.
const Material& dryAir();
// Poly(methyl methacrylate), C5H8O2, at the density of cast acrylic sheet.
const Material& pmma();
// Liquid water, H2O.
const Material& water();
// Aluminium, the filter material of the spectra.
const Material& aluminium();
// Tungsten, the anode of the X-ray tube.
const Material& tungsten();

// Mass coefficients in cm^2/g at `energy` keV: sums of w_i * sigma_i(E).
double coherentMassCoefficient(const Material& m, double energy);
double incoherentMassCoefficient(const Material& m, double energy);
double photoelectricMassCoefficient(const Material& m, double energy);
// Total mass attenuation coefficient (coherent included), cm^2/g.
double attenuationMassCoefficient(const Material& m, double energy);

// Scattering functions of the mixture under the independent-atom model, per
// mean atom: atoms of element i are weighted by their number fraction
// n_i / sum n, n_i = w_i / A_i. `x` = sin(theta/2) * E / 12.4 (E in keV), 1/Angstrom.
// Squared coherent form factor sum(n_i F_i(x)^2) / sum(n_i).
double squaredFormFactor(const Material& m, double x);
// Incoherent scattering function sum(n_i S_i(x)) / sum(n_i); tends to the mean
// number of electrons per atom for large x.
double incoherentScatteringFunction(const Material& m, double x);
