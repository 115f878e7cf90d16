#pragma once
// Mass energy-transfer coefficients from the cross sections the project uses,
// computed from first principles rather than taken from xraylib's CS_Energy
// (whose values depart from the published mass energy-absorption coefficients
// by up to a third between 15 and 60 keV):
//
//   mu_tr/rho = sum_i w_i [ tau_i(E) (1 - X_i(E) / E) + sigma_inc,i(E) f_inc,i(E) ]
//
// - tau_i: photoelectric mass coefficient of element i (CS_Photo); X_i the mean
//   energy of the fluorescence photons emitted per photoelectric absorption
//   (K and L shells with their cascades), all of which are taken to escape;
// - sigma_inc,i: incoherent mass coefficient (CS_Compt); f_inc,i the mean share
//   of the photon energy given to the electron, averaged over the Klein-Nishina
//   cross section weighted by the element's incoherent scattering function
//   S(x) (SF_Compt).
// Coherent scattering transfers no energy; pair production does not occur
// below 1.022 MeV. The radiative loss of the secondary electrons
// (bremsstrahlung, mu_en = mu_tr (1 - g)) is left out: for the light elements
// of air, water, tissue and PMMA below 150 keV, g is below 3E-4 (data/README.md).
#include "materials.h"

// The share of a photoelectric absorption's energy that stays with the
// electrons of element Z at `energy` keV: 1 - X / E.
double photoelectricAbsorbedFraction(int Z, double energy);

// The mean share of the photon energy given to the electron in incoherent
// scattering by element Z at `energy` keV.
double incoherentTransferFraction(int Z, double energy);

// Element Z's share of the mass energy-transfer coefficient per unit mass
// fraction, cm^2/g: tau (1 - X / E) + sigma_inc f_inc. A mixture's
// coefficient is the sum of w_i times these, in the order of its elements.
double elementEnergyTransfer(int Z, double energy);

// Mass energy-transfer coefficient of a mixture, cm^2/g, at `energy` keV.
double energyTransferMassCoefficient(const Material& m, double energy);

// Mass energy-absorption coefficient of the shipped tables, cm^2/g: the
// energy-transfer coefficient (radiative losses left out, see above). Below
// 1 keV, where xraylib's fluorescence data end, the photoelectric coefficient
// stands in (there practically all of the photon energy stays on the spot);
// the engine never runs photons below 5 keV.
double energyAbsorptionMassCoefficient(const Material& m, double energy);
