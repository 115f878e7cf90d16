#pragma once
// Published mass energy-absorption coefficients that the shipped tables are
// held to. Source: J. H. Hubbell and S. M. Seltzer, "Tables of X-Ray Mass
// Attenuation Coefficients and Mass Energy-Absorption Coefficients from 1 keV
// to 20 MeV for Elements Z = 1 to 92 and 48 Additional Substances of Dosimetric
// Interest", NISTIR 5632 (1995; NIST Standard Reference Database 126, 2004),
// Table 4: "Air, Dry (near sea level)" and "Water, Liquid", column mu_en/rho
// (cm^2/g), at the table's own energies from 10 to 150 keV. The mu_en/rho
// values are those of S. M. Seltzer, Radiat. Res. 136 (1993) 147-170.
#include <array>

struct PublishedCoefficient {
  double energy;        // keV
  double air, water;    // mu_en/rho, cm^2/g
};

inline constexpr std::array<PublishedCoefficient, 10> kPublishedEnergyAbsorption = {{
    {10, 4.742, 4.944},
    {15, 1.334, 1.374},
    {20, 0.5389, 0.5503},
    {30, 0.1537, 0.1557},
    {40, 0.06833, 0.06947},
    {50, 0.04098, 0.04223},
    {60, 0.03041, 0.03190},
    {80, 0.02407, 0.02597},
    {100, 0.02325, 0.02546},
    {150, 0.02496, 0.02764},
}};
