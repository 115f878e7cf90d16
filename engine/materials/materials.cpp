#include "materials.h"

#include "xraylib_call.h"

namespace {

// Atoms of the element per gram of the mixture, in moles.
double numberShare(const ElementShare& e) { return e.massFraction / xraylibCall("AtomicWeight", AtomicWeight, e.Z); }

template <typename Fn>
double massWeighted(const Material& m, const char* what, Fn fn, double energy) {
  double sum = 0;
  for (const ElementShare& e : m.elements) {
    sum += e.massFraction * xraylibCall(what, fn, e.Z, energy);
  }
  return sum;
}

template <typename Fn>
double atomWeighted(const Material& m, Fn perAtom) {
  double sum = 0, atoms = 0;
  for (const ElementShare& e : m.elements) {
    const double n = numberShare(e);
    sum += n * perAtom(e.Z);
    atoms += n;
  }
  return sum / atoms;
}

}  // namespace

const Material& icruSoftTissue() {
  static const Material m{
      "ICRU-44 soft tissue",
      {{1, 0.102}, {6, 0.143}, {7, 0.034}, {8, 0.708}, {11, 0.002}, {15, 0.003}, {16, 0.003}, {17, 0.002}, {19, 0.003}},
      1.06};
  return m;
}

const Material& dryAir() {
  static const Material m{"dry air", {{6, 0.000124}, {7, 0.755268}, {8, 0.231781}, {18, 0.012827}}, 0.001205};
  return m;
}

const Material& pmma() {
  // Mass fractions rounded to four places as commonly tabulated for C5H8O2;
  // they sum to 0.9999, and the mixture rules weight by them as given.
  static const Material m{"PMMA", {{1, 0.0805}, {6, 0.5998}, {8, 0.3196}}, 1.19};
  return m;
}

const Material& water() {
  static const Material m{"water", {{1, 0.111894}, {8, 0.888106}}, 1.0};
  return m;
}

const Material& aluminium() {
  static const Material m{"aluminium", {{13, 1.0}}, 2.699};
  return m;
}

const Material& tungsten() {
  static const Material m{"tungsten", {{74, 1.0}}, 19.3};
  return m;
}

double coherentMassCoefficient(const Material& m, double energy) { return massWeighted(m, "CS_Rayl", CS_Rayl, energy); }

double incoherentMassCoefficient(const Material& m, double energy) {
  return massWeighted(m, "CS_Compt", CS_Compt, energy);
}

double photoelectricMassCoefficient(const Material& m, double energy) {
  return massWeighted(m, "CS_Photo", CS_Photo, energy);
}

double attenuationMassCoefficient(const Material& m, double energy) {
  return massWeighted(m, "CS_Total", CS_Total, energy);
}

double squaredFormFactor(const Material& m, double x) {
  return atomWeighted(m, [x](int Z) {
    const double f = xraylibCall("FF_Rayl", FF_Rayl, Z, x);
    return f * f;
  });
}

double incoherentScatteringFunction(const Material& m, double x) {
  if (x <= 0) {
    return 0;  // no momentum transfer, no incoherent scattering
  }
  return atomWeighted(m, [x](int Z) { return xraylibCall("SF_Compt", SF_Compt, Z, x); });
}
