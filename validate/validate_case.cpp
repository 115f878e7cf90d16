#include "validate_case.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "own_tables.h"
#include "regions.h"

namespace {

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

JokenContents caseConditions(double collimationMm, double histories) {
  JokenContents j;
  j.phantomCode = 1;  // not used: the description gives the phantom
  j.spectrumName = "TG195 case 4";
  j.resultName = "tg195.dos3";
  j.focusDistance = kCaseFocusDistance;
  j.beamWidthRotation = kCaseDiameter;
  j.beamWidthAxial = collimationMm / 10.0;
  j.historyCount = histories;
  // One profile row of no filtration, reaching beyond the fan's edge (16 cm).
  j.lastDirection = 0;
  j.distance[0] = 20.0;
  j.filterPath[0] = 0.0;
  j.fluence[113] = 1.0;  // replaced by the beam option
  return j;
}

std::vector<std::string> caseEngineArguments(int threads, uint64_t seed, const std::string& descriptionPath,
                                             const CaseBeam& beam, const std::string& field) {
  // Energy per photon needs no in-air reference: the computed one adds no
  // variance and cancels in the product of caseFigures. The primary is
  // sampled, as in the comparisons the README shows.
  std::vector<std::string> arguments = {"--yes",         "--threads",          std::to_string(threads),
                                        "--seed",        std::to_string(seed), "--phantom",
                                        descriptionPath, "--reference",        "quadrature",
                                        "--primary",     "histories",          "--field",
                                        field};
  if (beam.energyKev) {
    arguments.push_back("--energy");
    arguments.push_back(number("%.17g", *beam.energyKev));
  } else {
    arguments.push_back("--spectrum");
    arguments.push_back(beam.spectrumFile);
  }
  return arguments;
}

std::string caseDescriptionProblem(const PhantomDescription& d) {
  auto close = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
  const auto& centre = d.regionDiscs[std::size_t(Region::Centre)];
  const auto& periphery = d.regionDiscs[std::size_t(Region::Lateral)];
  if (!centre || !close(centre->x, 0) || !close(centre->y, 0) || !close(centre->diameter, kPencilDiameter))
    return "its centre region is not a disc 1 cm across on the axis";
  if (!periphery || !close(std::hypot(periphery->x, periphery->y), kPeripheryRadius) ||
      !close(periphery->diameter, kPencilDiameter))
    return "its lateral region is not a disc 1 cm across 15 cm from the axis";
  if (d.materials.empty() || d.materials[0].densityFromLung || !(d.materials[0].density > 0))
    return "its first material has no fixed density";
  return "";
}

std::vector<VolumeFigure> caseFigures(const RecordContent& record, double density) {
  if (!record.regions) throw std::runtime_error("the run record has no region table");
  if (!record.airKermaPerHistory) throw std::runtime_error("the run record gives no air kerma per history");
  const double volume = M_PI * 0.25 * kPencilDiameter * kPencilDiameter * kPencilLength;  // cm^3
  // keV/g x g/cm^3 x cm^3 = keV; 1000 eV per keV.
  const double evPerUnitDose = 1000.0 * *record.airKermaPerHistory * density * volume;
  std::vector<VolumeFigure> figures;
  for (const auto& [name, region] : {std::pair{"centre", Region::Centre}, std::pair{"periphery", Region::Lateral}}) {
    const RegionFigure& total = (*record.regions)[std::size_t(region)].total;
    if (!total.sd) throw std::runtime_error(std::string("the run record gives no uncertainty for the ") + name);
    figures.push_back({name, total.value * evPerUnitDose, *total.sd * evPerUnitDose});
  }
  return figures;
}

std::string fieldNote(const std::string& field) {
  if (field == "arc")
    return "arc (fan and cone angles uniform, a field of constant angular thickness; not the task group's "
           "geometry)";
  return "rectangle (uniform per solid angle in the pyramid through the collimated rectangle at the axis, the "
         "task group's geometry)";
}

std::string caseCsv(const std::vector<VolumeFigure>& figures, const std::string& field) {
  std::string text = std::string(veltaro::kVolumeTableHeader) + "\n";
  for (const VolumeFigure& f : figures)
    text += f.volume + "," + number("%.6g", f.evPerHistory) + "," + number("%.3g", f.sd) + "," + field + "\n";
  return text;
}

std::string caseTable(const std::vector<VolumeFigure>& figures, double historiesRun) {
  std::string text = "Volume       eV per history      1 sigma\n";
  for (const VolumeFigure& f : figures) {
    std::string name = f.volume;
    name.resize(12, ' ');
    text += name + " " + number("%14.4f", f.evPerHistory) + "   " + number("%9.4f", f.sd) + " (" +
            number("%.2f", 100.0 * f.sd / f.evPerHistory) + " %)\n";
  }
  text += "Histories: " + number("%.4g", historiesRun) + "\n";
  return text;
}
