#pragma once
// joken.dat, the run-conditions file: the only channel from the operator's side
// to the engine. Its layout lives here, in the one function that writes it;
// readRunConditions reads it back.
//
// Records, each ended by CR LF: phantom code (" 1 "), lung density "0.000",
// spectrum file name, result name, focus distance "000.0", the two beam widths
// "000.0", history count "0.000E+00", last direction "000", one line per
// direction (distance "000.0" directly followed by the filter path in cm,
// "  00.0000"), and one line per energy bin of the centre spectrum (0.5 j keV
// "0000.0" directly followed by the fluence "  0.000E+00"). Numbers are
// written with the front end's number patterns (rounding half away from zero
// on the typed value), so the file shows what the operator typed.
#include <array>
#include <string>

#include "interaction_tables.h"
#include "engine_files.h"
#include "run_conditions.h"

// Directions 0..M of the filtration profile.
inline constexpr int kMaxDirections = kMaxProfileLastIndex + 1;

struct JokenContents {
  int phantomCode = 1;                              // 1 adult, 2 10-year-old, 3 5-year-old, 4 1-year-old
  double lungDensity = 0.25;                        // g/cm^3
  std::string spectrumName;                         // bytes as given (locale encoding)
  std::string resultName;                           // bytes as given, extension included
  double focusDistance = 60;                        // cm
  double beamWidthRotation = 40;                    // cm, at the rotation centre
  double beamWidthAxial = 5;                        // cm, at the rotation centre
  double historyCount = 1e8;                        // histories
  int lastDirection = 0;                            // M: directions 0..M
  std::array<double, kMaxDirections> distance{};    // cm from the centre, at the rotation centre
  std::array<double, kMaxDirections> filterPath{};  // cm of aluminium equivalent
  std::array<double, kSpectrumBins + 1> fluence{};  // bins 1..300 of the centre direction (0 unused)
};

// The whole file.
std::string formatJokenFile(const JokenContents& contents);
