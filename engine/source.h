#pragma once
// The beam source: the focus at the nine positions of a quarter rotation, and
// the start of every photon history with a ray sampled in the fan and the cone.
#include "photon.h"
#include "run_state.h"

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
float filtrationWeight(const RunConditions& conditions, const InteractionTables& tables, float u,
                       int bin);

// Whether the filtration profile reaches half the beam width at the rotation
// centre; rays beyond it get the path length of the last row.
bool profileCoversBeam(const RunConditions& conditions);

// Samples a ray of bin `bin` from `focus`. On a hit fills `photon` (energy of
// the bin, entry point on the phantom's box, direction, cell, weight; primary),
// tallies the in-air reference for rays through the centre and returns true; a
// ray that misses the box returns false after its two draws.
bool startHistory(RunState& run, const FocusPosition& focus, int bin, PhotonState& photon);
