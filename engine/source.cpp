#include "source.h"

#include <cmath>

#include "cell_lookup.h"
#include "interactions.h"

FocusPosition placeFocus(float focusDistance, int part) {
  FocusPosition focus;
  const float degrees = static_cast<float>(10 * part - 5);
  focus.angle = degrees * kPi / 180.0f;
  focus.cosAngle = std::cos(focus.angle);
  focus.sinAngle = std::sin(focus.angle);
  focus.xs = focusDistance * focus.sinAngle;
  focus.ys = -focusDistance * focus.cosAngle;
  return focus;
}

float filtrationWeight(const RunConditions& conditions, const InteractionTables& tables, float u,
                       int bin) {
  const float* dist = conditions.profilePosition;
  const float* path = conditions.profileThickness;
  const int last = conditions.profileLastIndex + 2;  // the row added on reading
  float length = path[last];
  for (int j = 1; j <= last; ++j) {
    if (dist[j] >= u) {
      const float span = dist[j] - dist[j - 1];
      // Rows at equal distances (row 0 and a first row at 0, say) leave no
      // interval to interpolate in; the row reached is then the answer.
      length = span != 0.0f ? path[j - 1] + (path[j] - path[j - 1]) * (u - dist[j - 1]) / span
                            : path[j];
      break;
    }
  }
  return std::exp(-(length - path[1]) * tables.filterAttenuation[bin]);
}

bool profileCoversBeam(const RunConditions& conditions) {
  return conditions.profilePosition[conditions.profileLastIndex + 2] >= conditions.halfWidthRotation;
}

bool startHistory(RunState& run, const FocusPosition& focus, int bin, PhotonState& photon) {
  const RunConditions& rc = run.conditions;
  const PhantomMap& phantom = run.phantom;
  const float r1 = drawUniform(run.random);
  const float r2 = drawUniform(run.random);
  const float fan = (r1 - 0.5f) * rc.fanAngle;
  const float cone = r2 * rc.coneHalfAngle;

  // The ray crosses the line through the centre perpendicular to the central
  // ray at the signed offset t.
  const float fcd = rc.focusDistance;
  const float t = fcd * std::tan(fan);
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

  const float tanCone = std::tan(cone);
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
  photon.Z = ze + 10.0f;
  photon.ix = findCell(phantom.columns, photon.X);
  photon.iy = findCell(phantom.rows, photon.Y);
  photon.iz = 2;
  photon.weight = filtrationWeight(rc, run.tables, std::fabs(t), bin);
  photon.energy = 0.5f * static_cast<float>(bin);
  if (std::fabs(t) <= 0.5f && fcd * tanCone <= 0.5f)
    tallyAirReference(run.air, run.tables, bin, photon.energy, photon.weight);
  photon.scatterClass = 1;
  return true;
}
