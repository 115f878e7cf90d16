#pragma once
// The beam source: the focus at the nine positions of a quarter rotation, and
// the start of every photon history with a ray sampled in the fan and the cone.
#include <cmath>

#include "cell_lookup.h"
#include "dose_grid.h"
#include "interaction_tables.h"
#include "interactions.h"
#include "phantom.h"
#include "photon.h"
#include "run_conditions.h"

// The focus of rotation part k (1..9), in centred coordinates in the plane z = 0.
struct FocusPosition {
  float angle;     // rad, (10 k - 5) degrees from the -y axis toward +x
  float xs;        // cm
  float ys;        // cm
  float cosAngle;  // cos(angle) and sin(angle), the same for every history
  float sinAngle;
};

FocusPosition placeFocus(float focusDistance, int part);

// The weight of a ray crossing the rotation centre's plane at lateral offset
// u >= 0 (cm): the filtration's transmission in bin `bin` relative to that of
// the central ray. Beyond the last profile row the last row's path length holds.
float filtrationWeight(const RunConditions& conditions, const InteractionTables& tables, float u, int bin);
// The filtration's path length at offset u beyond the central ray's, cm.
float filtrationExcess(const RunConditions& conditions, float u);

// Whether the filtration profile reaches half the beam width at the rotation
// centre; rays beyond it get the path length of the last row.
bool profileCoversBeam(const RunConditions& conditions);

// A direction uniform per unit solid angle in the pyramid through the
// rectangle (half widths U across, V along the axis, on the plane at focus
// distance D perpendicular to the central ray), on its z >= 0 half. With phi
// the angle in the rotation plane and e the elevation (dOmega = cos e de
// dphi), the pyramid is |tan phi| <= U / D, tan e <= k cos phi (k = V / D), so
// given phi, sin e is uniform on [0, sin e_max(phi)] and phi has the density
// sin e_max(phi) = k cos phi / sqrt(1 + k^2 cos^2 phi). phi is drawn from cos
// phi (sin phi uniform) and kept with probability sqrt(1 + k^2 cos^2 Phi) /
// sqrt(1 + k^2 cos^2 phi) (Phi the half fan angle; at least 1 / sqrt(1 + k^2)).
// Gives the offset t = D tan phi at the centre and tan e.
template <class Rng>
void sampleRectangleRay(const RunConditions& rc, Rng& random, float& t, float& tanCone) {
  const double k2 = rc.rectangleSlope * rc.rectangleSlope;
  double sinFan, cosSquared;
  do {
    sinFan = (2.0 * static_cast<double>(drawUniform(random)) - 1.0) * rc.rectangleHalfFanSine;
    cosSquared = 1.0 - sinFan * sinFan;
  } while (!(static_cast<double>(drawUniform(random)) * std::sqrt(1.0 + k2 * cosSquared) < rc.rectangleBound));
  const double cosFan = std::sqrt(cosSquared);
  const double sinTop = rc.rectangleSlope * cosFan / std::sqrt(1.0 + k2 * cosSquared);
  const double sinCone = static_cast<double>(drawUniform(random)) * sinTop;
  t = static_cast<float>(rc.focusDistance * sinFan / cosFan);
  tanCone = static_cast<float>(sinCone / std::sqrt(1.0 - sinCone * sinCone));
}

// Samples a ray of bin `bin` from `focus`: with the arc field (the exact
// mode's) two draws of `random`, the fan angle uniform over the fan and the
// cone angle over the half cone; with the rectangle field as
// sampleRectangleRay draws it (three draws or more). On a hit fills `photon`
// (energy of the bin, entry point on the phantom's box, direction, cell,
// weight; primary), adds rays through the centre to the in-air reference
// tally `air` and returns true; a ray that misses the box returns false after
// its draws.
template <class Rng, class AirTally>
bool startHistory(const RunConditions& rc, const InteractionTables& tables, const PhantomMap& phantom,
                  const FocusPosition& focus, int bin, Rng& random, AirTally& air, PhotonState& photon) {
  // The ray crosses the line through the centre perpendicular to the central
  // ray at the signed offset t; tanCone is the tangent of its elevation.
  // The arc's tangent is taken only for a ray that enters the box.
  const float fcd = rc.focusDistance;
  const bool rectangle = rc.field == BeamField::Rectangle;
  float t, cone = 0.0f, tanCone = 0.0f;
  if (rectangle) {
    sampleRectangleRay(rc, random, t, tanCone);
  } else {
    const float r1 = drawUniform(random);
    const float r2 = drawUniform(random);
    const float fan = (r1 - 0.5f) * rc.fanAngle;
    cone = r2 * rc.coneHalfAngle;
    t = fcd * std::tan(fan);
  }
  const float px = t * focus.cosAngle;
  const float py = t * focus.sinAngle;
  const float xs = focus.xs;
  const float ys = focus.ys;
  const float hw = phantom.halfWidth;
  const float hd = phantom.halfDepth;

  // Entry point on the box outline from the ray's trace y = m x + b in the x-y
  // plane. A trace parallel to the y axis is the vertical line x = xs.
  const bool vertical = xs == px;
  float m = 0, b = 0;
  if (!vertical) {
    m = (ys - py) / (xs - px);
    b = ys - m * xs;
  }
  float xe, ye;
  if (ys > -hd) {
    // The focus lies level with the side face x = +HW: the only way in.
    if (vertical) return false;
    ye = m * hw + b;
    if (ye < -hd || ye > hd) return false;
    xe = hw;
  } else {
    const float xt = vertical ? xs : (-hd - b) / m;
    if (!(xt > -hw)) return false;
    if (xt <= hw) {
      xe = xt;
      ye = -hd;
    } else {
      if (vertical) return false;
      xe = hw;
      ye = m * hw + b;
      // Only a ray travelling toward -x meets the face x = +HW after passing
      // y = -HD beyond the corner; one travelling away passes below the box.
      if (ye > hd || ye < -hd) return false;
    }
  }

  if (!rectangle) tanCone = std::tan(cone);
  const float dys = ys - ye;
  const float dxs = xs - xe;
  const float ze = tanCone * std::sqrt(dys * dys + dxs * dxs);
  const float ex = xe - xs;
  const float ey = ye - ys;
  const float rho = std::sqrt(ze * ze + ex * ex);
  const float d = std::sqrt(rho * rho + ey * ey);
  photon.cosTheta = ey / d;
  photon.sinTheta = rho / d;
  if (rho != 0.0f) {
    photon.cosPhi = ex / rho;
    photon.sinPhi = ze / rho;
  } else {
    photon.cosPhi = 1.0f;
    photon.sinPhi = 0.0f;
  }

  photon.X = xe + hw;
  photon.Y = ye + hd;
  photon.Z = ze + phantom.halfLength;
  photon.ix = findCell(phantom.columns, photon.X);
  photon.iy = findCell(phantom.rows, photon.Y);
  photon.iz = 2;
  photon.weight = filtrationWeight(rc, tables, std::fabs(t), bin);
  photon.energy = 0.5f * static_cast<float>(bin);
  // A box standing in air: the expected transmission of the air on the way,
  // to the rotation centre for the in-air reference (its rays pass within
  // 0.5 cm of it: FCD for their path, to 1E-4) and to the entry point d for
  // the photon.
  if (std::fabs(t) <= 0.5f && fcd * tanCone <= 0.5f)
    tallyAirReference(air, tables, bin, photon.energy,
                      phantom.airAround ? photon.weight * std::exp(-phantom.airAttenuation[bin] * fcd) : photon.weight);
  if (phantom.airAround) photon.weight *= std::exp(-phantom.airAttenuation[bin] * d);
  photon.scatterClass = 1;
  return true;
}
