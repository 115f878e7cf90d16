#include "transport.h"

#include "cell_lookup.h"

bool setUpPath(const PhotonState& photon, float s, PathTrace& t) {
  t.dX = photon.sinTheta * photon.cosPhi;
  t.dY = photon.cosTheta;
  t.dZ = photon.sinTheta * photon.sinPhi;
  const float X1 = photon.X + s * t.dX;
  const float Y1 = photon.Y + s * t.dY;
  const float Z1 = photon.Z + s * t.dZ;
  const float ddX = photon.X - X1;
  const float ddY = photon.Y - Y1;
  const float ddZ = photon.Z - Z1;
  if (ddX == 0.0f || ddY == 0.0f || ddZ == 0.0f) return false;
  t.mzx = (photon.Z - Z1) / ddX;
  t.czx = photon.Z - t.mzx * photon.X;
  t.myx = ddY / ddX;
  t.cyx = photon.Y - t.myx * photon.X;
  t.myz = ddY / ddZ;
  t.cyz = photon.Y - t.myz * photon.Z;
  return std::isfinite(t.mzx) && std::isfinite(t.czx) && std::isfinite(t.myx) &&
         std::isfinite(t.cyx) && std::isfinite(t.myz) && std::isfinite(t.cyz);
}

TissueAttenuation tissueAttenuation(const PhantomMap& phantom, float total) {
  TissueAttenuation a{};
  for (int c = 1; c <= 3; ++c) a.mu[c] = phantom.density[c] * total;
  for (int c = 1; c <= 3; ++c) a.q[c] = a.mu[c] / a.mu[1];
  return a;
}

namespace {

// The plane the photon meets when it leaves its cell along one axis: the upper
// edge when the endpoint is at or above the current coordinate, else the lower.
struct Crossing {
  bool moves = false;  // the endpoint lies in another cell along this axis
  bool up = false;
  float plane = 0;
};

inline Crossing crossingOf(const CellAxis& axis, int current, int endCell, float from, float to) {
  Crossing c;
  if (endCell == current) return c;
  c.moves = true;
  c.up = to >= from;
  c.plane = c.up ? axis.edge[current] : axis.edge[current - 1];
  return c;
}

}  // namespace

bool walkToInteraction(const PhantomMap& phantom, const PathTrace& t, const float q[4],
                       PhotonState& p, float s) {
  const int nx = phantom.nx();
  const int ny = phantom.ny();
  float X = p.X, Y = p.Y, Z = p.Z;
  int ix = p.ix, iy = p.iy, iz = p.iz;
  // Each step moves one index by one toward the path's end, so a walk never
  // needs more steps than the grid has cells along its three axes; the cap only
  // guards against rounding that could make an index turn back and forth.
  for (int steps = 0; steps < 4 * (kMaxAxisCells + kMaxAxisCells + 3); ++steps) {
    if (ix < 1 || ix > nx || iz < 1 || iz > 3 || iy < 1 || iy > ny) return false;
    const float qc = q[tissueOf(phantom, ix, iz, iy)];
    const float reach = s / qc;
    const float EX = X + reach * t.dX;
    const float EY = Y + reach * t.dY;
    const float EZ = Z + reach * t.dZ;
    const int ex = findCell(phantom.columns, EX);
    const int ey = findCell(phantom.rows, EY);
    const int ez = findCell(phantom.slabs, EZ);
    if (ex == ix && ey == iy && ez == iz) {
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }

    const Crossing cx = crossingOf(phantom.columns, ix, ex, X, EX);
    const Crossing cy = crossingOf(phantom.rows, iy, ey, Y, EY);
    const Crossing cz = crossingOf(phantom.slabs, iz, ez, Z, EZ);

    // Points where the path meets each candidate plane, from the traces.
    float xAtX = 0, yAtX = 0, zAtX = 0;
    float xAtY = 0, yAtY = 0, zAtY = 0;
    float xAtZ = 0, yAtZ = 0, zAtZ = 0;
    if (cx.moves) xAtX = cx.plane, yAtX = t.myx * cx.plane + t.cyx, zAtX = t.mzx * cx.plane + t.czx;
    if (cy.moves)
      xAtY = (cy.plane - t.cyx) / t.myx, yAtY = cy.plane, zAtY = (cy.plane - t.cyz) / t.myz;
    if (cz.moves)
      xAtZ = (cz.plane - t.czx) / t.mzx, yAtZ = t.myz * cz.plane + t.cyz, zAtZ = cz.plane;

    // The plane crossed first, by squared distances in the projection of the
    // path onto the plane of the two axes compared. Ties go to Y against either
    // other axis, and to Z against X.
    auto xBeforeY = [&] {
      const float dx2 = (xAtX - X) * (xAtX - X) + (yAtX - Y) * (yAtX - Y);
      const float dy2 = (yAtY - Y) * (yAtY - Y) + (xAtY - X) * (xAtY - X);
      return dy2 > dx2;
    };
    auto zBeforeY = [&] {
      const float dz2 = (zAtZ - Z) * (zAtZ - Z) + (yAtZ - Y) * (yAtZ - Y);
      const float dy2 = (yAtY - Y) * (yAtY - Y) + (zAtY - Z) * (zAtY - Z);
      return dy2 > dz2;
    };
    auto xBeforeZ = [&] {
      const float dx2 = (xAtX - X) * (xAtX - X) + (zAtX - Z) * (zAtX - Z);
      const float dz2 = (zAtZ - Z) * (zAtZ - Z) + (xAtZ - X) * (xAtZ - X);
      return dx2 < dz2;
    };
    int axis;  // 0 X, 1 Y, 2 Z
    if (cx.moves && cy.moves && cz.moves) {
      if (!xBeforeZ())
        axis = zBeforeY() ? 2 : 1;
      else
        axis = xBeforeY() ? 0 : 1;
    } else if (cx.moves && cy.moves) {
      axis = xBeforeY() ? 0 : 1;
    } else if (cz.moves && cy.moves) {
      axis = zBeforeY() ? 2 : 1;
    } else if (cx.moves && cz.moves) {
      axis = xBeforeZ() ? 0 : 2;
    } else {
      axis = cx.moves ? 0 : (cy.moves ? 1 : 2);
    }

    float CX, CY, CZ;
    if (axis == 0)
      CX = xAtX, CY = yAtX, CZ = zAtX;
    else if (axis == 1)
      CX = xAtY, CY = yAtY, CZ = zAtY;
    else
      CX = xAtZ, CY = yAtZ, CZ = zAtZ;

    const float lx = X - CX, ly = Y - CY, lz = Z - CZ;
    const float step = std::sqrt(lx * lx + ly * ly + lz * lz);
    s = s - step * qc;
    if (s <= 0.0f) {
      p.X = EX, p.Y = EY, p.Z = EZ;
      p.ix = ix, p.iy = iy, p.iz = iz;
      return true;
    }
    X = CX, Y = CY, Z = CZ;
    if (axis == 0)
      ix += cx.up ? 1 : -1;
    else if (axis == 1)
      iy += cy.up ? 1 : -1;
    else
      iz += cz.up ? 1 : -1;
  }
  return false;
}
