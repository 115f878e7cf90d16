#pragma once
// The computed-tomography reference case: a 32 cm PMMA cylinder turning under
// a point focus 60 cm from its axis, scored as the energy deposited per
// emitted photon in two pencil volumes 1 cm across and 10 cm long, one on the
// axis ("centre") and one 1 cm below the surface ("periphery"), averaged over
// a whole rotation.
//
// The engine's parallel mode runs it as one rotation in 36 projections 10
// degrees apart (nine simulated, the others by the phantom's symmetry) with
// the shipped cylinder description, whose centre region is the centre volume
// and whose lateral region is the periphery volume. The periphery lies at
// azimuth 5 degrees from the x axis, so that the projections meet it at 0, 10,
// ..., 350 degrees as the case defines; 15 cm along y would lie beyond the
// result grid's |y| < 11 cm, and the rotation makes the two equivalent.
#include <optional>
#include <string>
#include <vector>

#include "joken_format.h"
#include "phantom_description.h"
#include "result_set_check.h"

inline constexpr const char* kCaseName = "tg195-4.2";
inline constexpr const char* kCaseDescription = "PMMA-Cylinder-32cm.json";
inline constexpr double kCaseFocusDistance = 60.0;  // cm
inline constexpr double kCaseDiameter = 32.0;       // cm: the fan just covers the cylinder
inline constexpr double kPencilDiameter = 1.0;      // cm
inline constexpr double kPencilLength = 10.0;       // cm, |z| < 5 cm: the regions' slabs
inline constexpr double kPeripheryRadius = 15.0;    // cm from the axis

// The beam: one energy, or a spectrum table (energy, relative fluence).
struct CaseBeam {
  std::optional<double> energyKev;
  std::string spectrumFile;
};

// joken.dat of the case: focus distance 60 cm, the fan over the cylinder, the
// collimation at the axis, no filtration (every ray has weight 1), `histories`
// histories. The spectrum it holds is replaced by the beam option.
JokenContents caseConditions(double collimationMm, double histories);

// The engine's options for the case (after the program name); `field` is the
// source's reading of the collimated field, "rectangle" or "arc".
std::vector<std::string> caseEngineArguments(int threads, uint64_t seed, const std::string& descriptionPath,
                                             const CaseBeam& beam, const std::string& field = "rectangle");

// One line saying which reading of the field a run uses and whose it is.
std::string fieldNote(const std::string& field);

// "" when the description's regions are the case's volumes (the centre disc
// on the axis, the lateral disc 15 cm from it, both 1 cm across) and its
// scored material has a fixed density; otherwise why not.
std::string caseDescriptionProblem(const PhantomDescription& description);

struct VolumeFigure {
  std::string volume;  // "centre", "periphery"
  double evPerHistory = 0;
  double sd = 0;  // 1 sigma, eV per history
};

// The figures from the run's record: a volume's mean dose relative to the air
// kerma at the rotation centre, times that kerma per history (keV/g), times
// the volume's mass. Throws std::runtime_error when the record lacks them.
std::vector<VolumeFigure> caseFigures(const RecordContent& record, double density);

// STEM.csv: "volume,ev_per_history,ev_per_history_sd,field", then a row per
// volume, each naming the field's reading.
std::string caseCsv(const std::vector<VolumeFigure>& figures, const std::string& field);

// The table printed at the end of a run.
std::string caseTable(const std::vector<VolumeFigure>& figures, double historiesRun);
