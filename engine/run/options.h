#pragma once
// Morvek's command line. Without options the engine runs the exact mode: the
// single fixed random stream and the dialogue with its two Enter waits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The axial splitting's distance per doubling by default, cm: in the reference
// torso at 120 kV it gains 1.2 to 3 times the efficiency for the organs away
// from the beam for 10 to 20 % less in it (engine/README.md, "Runs in a voxel
// world").
inline constexpr double kVoxelSplittingCm = 3.0;

inline constexpr int kMaxThreads = 1024;

struct RunOptions {
  bool yes = false;                        // no Enter waits
  std::optional<int> threads;              // worker threads; 0 = every core
  std::optional<uint64_t> seed;            // seed of the parallel mode's streams
  std::string estimator = "track-length";  // "track-length" or "analog"
  // The in-air reference that normalises the dose: "quadrature" (the
  // default) uses the expected value of the rays through the centre window,
  // computed from the source model, with no variance; "tally" sums them as
  // they are sampled.
  std::string reference = "quadrature";
  // The primary dose: "auto" (the default) computes it where the beam allows
  // and samples it otherwise; "quadrature" computes the first flights'
  // expected deposit by tracing rays, and the histories then carry the
  // scattered dose alone; "histories" scores the first flights as they are
  // sampled.
  std::string primary = "auto";
  // How the source reads the field between the beam widths: "arc" (constant
  // angular thickness, the exact mode's reading) or "rectangle" (uniform per
  // solid angle in the pyramid through the rectangle of the widths at the
  // centre); see BeamField.
  std::string field = "arc";
  std::string phantom;  // a phantom description in place of joken.dat's chest phantom
  // The beam in place of joken.dat's spectrum: a table of (keV, relative
  // fluence) rows, or one energy in keV.
  std::string spectrum;
  std::optional<double> energy;
  // The run ends once the mean relative 1 sigma of the total dose over the
  // centre region's cells reaches this many per cent (> 0, finite); the
  // history count of joken.dat is then the ceiling.
  std::optional<double> targetUncertainty;

  // The focus's path around a voxel world (the others have the quarter
  // rotation of nine positions): a continuous rotation by default (an angle
  // drawn per history), or N projections equally spaced from the start
  // angle, one fixed angle, or a helix of the given pitch and length.
  std::optional<int> projections;
  bool continuous = false;
  std::optional<double> angle;       // degrees: 0 the focus in front, 90 on the patient's right
  double startAngle = 0;             // degrees
  std::optional<double> pitch;       // table feed per turn over the beam's axial width
  std::optional<double> scanLength;  // cm, the focus's travel along the axis
  double doseVoxel = 2.5;            // mm, the dose volume's cells
  // The axial splitting's distance per doubling of the importance, cm (0:
  // none; the default by measurement, kVoxelSplittingCm).
  double splitting = kVoxelSplittingCm;

  // --threads, --seed or --target-uncertainty selects the parallel mode: only
  // it knows its uncertainty. Every other option of the parallel mode is
  // refused without one of them.
  bool parallel() const { return threads.has_value() || seed.has_value() || targetUncertainty.has_value(); }
  uint64_t seedOrDefault() const { return seed.value_or(1); }
  // Whether an option of the voxel worlds' source or dose volume was given.
  bool voxelOptions() const {
    return projections || continuous || angle || pitch || scanLength || startAngleGiven || doseVoxelGiven ||
           splittingGiven;
  }
  bool startAngleGiven = false, doseVoxelGiven = false, splittingGiven = false;
  bool estimatorGiven = false;  // --estimator given (voxel worlds default to analog)
};

// The outcome of parsing: run with `options`, or stop with `exitStatus` after
// printing `text` (to standard output for --help, otherwise to standard error).
struct ParsedOptions {
  RunOptions options;
  bool run = true;
  int exitStatus = 0;
  std::string text;
};

// Parses the arguments after the program name.
ParsedOptions parseOptions(const std::vector<std::string>& arguments);
