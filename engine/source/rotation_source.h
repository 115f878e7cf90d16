#pragma once
// The source of a voxel world: a point focus turning about the world's axis,
// at a fixed angle, at N projections equally spaced over a full turn, at an
// angle drawn for every history (a continuous rotation) or on a helix, and
// the photon energies of a spectrum or of one line.
//
// Angles are measured as the patient sees them: at 0 degrees the focus lies
// in front of the patient (anterior) and the beam travels posteriorly; at 90
// degrees the focus lies on the patient's right. In the patient's frame (x to
// the left, y posterior, z superior) the focus of angle a is at
// D (-sin a, -cos a, 0) and its central ray points along (sin a, cos a, 0).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "random.h"
#include "run_conditions.h"
#include "source.h"

enum class RotationKind { Fixed, Projections, Continuous, Helical };

struct RotationPlan {
  RotationKind kind = RotationKind::Continuous;
  double angleDeg = 0;       // Fixed: the angle; others: the start angle
  int projections = 1;       // Projections: equally spaced over 360 degrees from angleDeg
  double pitch = 1;          // Helical: table feed per turn over the beam's axial width
  double scanLengthCm = 0;   // Helical: the focus's travel along the axis, centred on the isocentre
  double axialCm = 0;        // the others: the plane of the focus along the axis (0: through the isocentre)
};

// The field at the isocentre: half widths across (fan) and along the axis,
// the focus distance, and its reading (the arc of constant angular thickness
// or the flat rectangle).
struct FieldShape {
  double focusDistance = 60;  // cm
  double halfWidth = 25;      // cm, across at the isocentre
  double halfAxial = 0.5;     // cm, along the axis at the isocentre
  BeamField field = BeamField::Rectangle;
  // The filtration across the fan (joken.dat's profile) and the filter's
  // attenuation per 0.5 keV bin (Mus.dat): a ray at offset u at the
  // isocentre has the weight exp(-excess(u) mu_f(E)), as in the map
  // phantoms. None when null.
  const RunConditions* filtration = nullptr;
  const float* filterAttenuation = nullptr;  // bins 1..300
};

// The filter's linear attenuation at `energy`: the bin's value on the
// 0.5 keV grid, linear between bins elsewhere.
float filterAttenuationAt(const float* attenuation, float energy);

// The filtration's weight of a ray at offset u (cm, at the isocentre) and
// energy E; 1 without a filtration.
inline float filtrationWeightAt(const FieldShape& shape, float u, float energy) {
  if (!shape.filtration || !shape.filterAttenuation) return 1.0f;
  return std::exp(-filtrationExcess(*shape.filtration, std::fabs(u)) * filterAttenuationAt(shape.filterAttenuation, energy));
}

// Photon energies: lines (width 0) or uniform bins [energy, energy + width],
// drawn in proportion to their weights.
struct PhotonSpectrum {
  std::vector<double> energy;  // keV
  std::vector<double> width;   // keV
  std::vector<double> weight;  // normalised to sum 1
  std::vector<double> cumulative;
  std::string reading;  // how the energies were read, for the record
};

// One line.
PhotonSpectrum lineSpectrum(double kev);
// The 0.5 keV bins of run conditions: lines at 0.5 i keV, as the map phantoms'
// photons have them.
PhotonSpectrum binSpectrum(const RunConditions& conditions);
// A table of (energy, relative fluence) rows, equally spaced, each row's
// energy the lower edge of a bin as wide as the spacing, photons uniform in
// the bin. Tables that are not equally spaced are read as lines. Throws
// InputError naming `file` as binWeightsOfTable does.
PhotonSpectrum tableSpectrum(const std::string& file, const std::string& text);

struct EmittedPhoton {
  double x, y, z;     // the focus, rotation frame (patient axes), cm
  double u, v, w;     // unit direction
  float energy;       // keV
  float weight;       // the filtration's
};

namespace rotation_detail {
template <class Rng>
double drawDouble(Rng& random) {
  // 48 bits from two draws, so that a continuous angle has no visible steps.
  const double hi = drawUniform(random);
  const double lo = drawUniform(random);
  return hi + lo * 0x1p-24;
}
}  // namespace rotation_detail

// The angle (rad) and axial focus position (cm) of history `history` of a
// run of `histories`.
template <class Rng>
void placeFocusOnRotation(const RotationPlan& plan, double axialWidth, int64_t history, Rng& random, double& angle,
                          double& z) {
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  z = plan.axialCm;
  switch (plan.kind) {
    case RotationKind::Fixed:
      angle = plan.angleDeg * kDeg;
      break;
    case RotationKind::Projections:
      angle = (plan.angleDeg + 360.0 * double(history % plan.projections) / plan.projections) * kDeg;
      break;
    case RotationKind::Continuous:
      angle = (plan.angleDeg + 360.0 * rotation_detail::drawDouble(random)) * kDeg;
      break;
    case RotationKind::Helical: {
      // The focus moves toward the patient's head (+z) at pitch * width per
      // turn, starting at -L/2 at the start angle.
      const double u = rotation_detail::drawDouble(random);
      z = -0.5 * plan.scanLengthCm + u * plan.scanLengthCm;
      const double turns = u * plan.scanLengthCm / (plan.pitch * axialWidth);
      angle = (plan.angleDeg + 360.0 * turns) * kDeg;
      break;
    }
  }
}

// Run conditions that carry the field's constants for sampleRectangleRay.
RunConditions fieldConditions(const FieldShape& shape);

// Draws a photon: its energy, the focus and a direction in the field.
// `rectangle` is fieldConditions(shape).
template <class Rng>
EmittedPhoton emitPhoton(const RotationPlan& plan, const FieldShape& shape, const RunConditions& rectangle,
                         const PhotonSpectrum& spectrum, int64_t history, Rng& random) {
  EmittedPhoton p{};
  // Energy.
  const double r = drawUniform(random);
  size_t k = 0;
  if (spectrum.cumulative.size() > 1) {
    size_t lo = 0, hi = spectrum.cumulative.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (spectrum.cumulative[mid] > r)
        hi = mid;
      else
        lo = mid + 1;
    }
    k = lo;
  }
  double e = spectrum.energy[k];
  if (spectrum.width[k] > 0) e += spectrum.width[k] * drawUniform(random);
  p.energy = static_cast<float>(e);

  double angle, z;
  placeFocusOnRotation(plan, 2 * shape.halfAxial, history, random, angle, z);
  const double sa = std::sin(angle), ca = std::cos(angle);
  const double D = shape.focusDistance;
  p.x = -D * sa, p.y = -D * ca, p.z = z;
  // Central ray c = (sa, ca, 0), across e = (ca, -sa, 0), along the axis (0, 0, 1).
  double dc, de, dz, offset;
  if (shape.field == BeamField::Rectangle) {
    float t, tanCone;
    sampleRectangleRay(rectangle, random, t, tanCone);
    const double h = double(tanCone) * std::sqrt(D * D + double(t) * t);
    dc = D, de = t, dz = drawUniform(random) < 0.5f ? h : -h;
    offset = t;
  } else {
    const double fan = (2.0 * drawUniform(random) - 1.0) * std::atan(shape.halfWidth / D);
    const double cone = (2.0 * drawUniform(random) - 1.0) * std::atan(shape.halfAxial / D);
    dc = std::cos(cone) * std::cos(fan), de = std::cos(cone) * std::sin(fan), dz = std::sin(cone);
    offset = D * std::tan(fan);
  }
  p.weight = filtrationWeightAt(shape, static_cast<float>(offset), p.energy);
  const double n = std::sqrt(dc * dc + de * de + dz * dz);
  p.u = (dc * sa + de * ca) / n;
  p.v = (dc * ca - de * sa) / n;
  p.w = dz / n;
  return p;
}
