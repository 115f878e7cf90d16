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
  return std::isfinite(t.mzx) && std::isfinite(t.czx) && std::isfinite(t.myx) && std::isfinite(t.cyx) &&
         std::isfinite(t.myz) && std::isfinite(t.cyz);
}

TissueAttenuation tissueAttenuation(const PhantomMap& phantom, float total) {
  TissueAttenuation a{};
  for (int c = 1; c <= 3; ++c) a.mu[c] = phantom.density[c] * total;
  for (int c = 1; c <= 3; ++c) a.q[c] = a.mu[c] / a.mu[1];
  return a;
}
