#pragma once
// One photon in flight, from the focus to the end of its history.

struct PhotonState {
  float energy;    // keV
  float X, Y, Z;   // grid position, cm (X = x + HW, Y = y + HD, Z = z + 10)
  float cosTheta;  // cosine of the angle between the flight direction and +y
  float sinTheta;  // its sine, >= 0
  float cosPhi;    // azimuth of the direction in the x-z plane, from +x toward +z
  float sinPhi;
  int ix, iy, iz;    // current cell: map column, map row, body-axis slab
  float weight;      // statistical weight, fixed for the whole history
  int scatterClass;  // 1 primary (not yet scattered), 2 scattered
};
