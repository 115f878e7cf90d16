#pragma once
// The run conditions the front end hands to the engine in joken.dat, with the
// beam quantities derived from them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "interaction_tables.h"
#include "result_layout.h"

inline constexpr int kMaxProfileLastIndex = 25;
// Profile rows 0..M+2: the origin, the file's M+1 rows and the added last row.
inline constexpr int kProfileRows = kMaxProfileLastIndex + 3;
// A profile row's fixed columns hold positions 0 <= x < 1000 cm ("000.0") and
// path lengths 0 <= t < 100 cm ("00.0000").
inline constexpr float kProfilePositionLimit = 1000.0f;
inline constexpr float kProfileThicknessLimit = 100.0f;

// How the source reads the field between the beam widths at the centre. Arc:
// the fan angle uniform over the fan and the cone angle uniform over the half
// cone, a field of constant angular thickness (the exact mode's reading).
// Rectangle: directions uniform per unit solid angle inside the pyramid from
// the focus through the rectangle of the two widths on the plane through the
// centre perpendicular to the central ray, so the beam is as thick along the
// axis at the fan's edge as on the central ray.
enum class BeamField : int32_t { Arc, Rectangle };

struct RunConditions {
  int32_t phantomCode = 1;                       // 1 adult, 2 10-year-old, 3 5-year-old, 4 1-year-old
  float lungDensity = 0;                         // g/cm^3
  std::array<char, kNameBytes> spectrumName{};   // blank-padded, echoed into the result file
  std::array<char, kNameBytes> resultName{};     // blank-padded, extension included
  float focusDistance = 0;                       // FCD, focus to rotation centre, cm
  float beamWidthRotation = 0;                   // beam width at the centre, fan direction, cm
  float beamWidthAxial = 0;                      // beam width at the centre, body axis, cm
  float historyCount = 0;                        // requested histories, held as a real
  int32_t profileLastIndex = 0;                  // M: rows 1..M+1 from the file, M+2 added
  float profilePosition[kProfileRows] = {};      // cm, lateral distance at the centre, rows 0..M+2
  float profileThickness[kProfileRows] = {};     // cm, filtration path length, rows 0..M+2
  float spectrumWeight[kSpectrumBins + 1] = {};  // bins 1..300, normalised to sum 1

  // Derived after reading.
  int32_t binLimit = 1;         // highest bin with a positive raw weight, plus 1
  float halfWidthRotation = 0;  // cm
  float halfWidthAxial = 0;     // cm
  float fanAngle = 0;           // full fan angle, rad
  float coneHalfAngle = 0;      // half cone angle along the body axis, rad
  // The rectangle's constants (used when `field` is Rectangle): sin of the
  // half fan angle, the axial half width over the focus distance k = V / D,
  // and sqrt(1 + k^2 cos^2 of the half fan angle), the rejection's bound.
  double rectangleHalfFanSine = 0;
  double rectangleSlope = 0;
  double rectangleBound = 1;

  // Not in joken.dat: chosen by the parallel mode's --field.
  BeamField field = BeamField::Arc;
};

// Reads joken.dat (or another file of that layout) and derives the beam
// quantities. Throws InputError naming the file, line and problem.
void readRunConditions(RunConditions& conditions, const std::string& path = "joken.dat");

// Reads conditions held in memory as if they were the file `name`.
void readRunConditionsText(RunConditions& conditions, std::string_view text, const std::string& name = "joken.dat");

// The same reading of conditions held in memory, as they are about to be
// written to the file `name`: "" when the engine would run them, otherwise
// its refusal (file, line and problem), word for word.
std::string conditionsProblem(std::string_view text, const std::string& name = "joken.dat");

// Completes the profile with its added last row, finds `binLimit`, normalises
// the spectrum weights and derives the beam geometry.
void deriveBeamQuantities(RunConditions& conditions);

// Finds `binLimit` and normalises the spectrum weights to sum 1.
void normaliseSpectrum(RunConditions& conditions);

// The half widths, the fan angle and the cone half angle from the focus
// distance and the two beam widths.
void deriveBeamGeometry(RunConditions& conditions);

// A name field with its trailing blanks dropped.
std::string trimmedName(const std::array<char, kNameBytes>& name);
