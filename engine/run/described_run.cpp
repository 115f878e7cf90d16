#include "described_run.h"

#include <filesystem>

#include "file_digest.h"
#include "input_error.h"
#include "input_file.h"
#include "joken_format.h"
#include "phantom_description.h"
#include "regions.h"
#include "result_set.h"
#include "run_plan.h"
#include "source.h"
#include "weight_range.h"

std::string focusOutsideProblem(const PhantomMap& phantom, float focusDistance) {
  // The source starts a photon on the face y = -HD when the focus lies below
  // that plane, and on the face x = +HW otherwise: a focus level with the box
  // must lie beyond x = +HW. Decided on the same floats as the source.
  for (int part = 1; part <= kFocusPositions; ++part) {
    const FocusPosition focus = placeFocus(focusDistance, part);
    if (focus.ys <= -phantom.halfDepth || focus.xs > phantom.halfWidth) continue;
    return "\"box\": the focus of rotation part " + std::to_string(part) + " (" + shortNumber(focus.xs) + ", " +
           shortNumber(focus.ys) + " cm from the box's centre, at the focus distance " + shortNumber(focusDistance) +
           " cm of joken.dat) lies within the box's width and depth (" + shortNumber(phantom.width) + " x " +
           shortNumber(phantom.depth) +
           " cm); the beam enters the box from a focus outside it, so every focus position must lie outside "
           "the box";
  }
  return "";
}

void loadDescribedRun(RunState& run, const std::string& directory, const std::string& descriptionPath) {
  seedGenerator(run.random);
  // The description is named as given on the command line; the files it
  // names, from its own directory; Mus.dat and joken.dat, from the run's.
  const std::string description = std::filesystem::path(descriptionPath).is_absolute()
                                      ? descriptionPath
                                      : pathInDirectory(directory, descriptionPath);
  const InputDigest described{description, sha256OfFile(description)};
  const PhantomDescription d = readPhantomDescription(description);
  const std::string tables = describedPath(description, d.materials[0].tables);
  const std::string transfer = describedPath(description, d.air.energyTransfer);
  const std::string filter = pathInDirectory(directory, kFilterFile);
  const std::string joken = pathInDirectory(directory, kJokenFileName);
  std::vector<std::string> files = {description, tables, transfer, filter, joken};
  if (!d.cylinder) files.push_back(describedPath(description, d.mapFile));
  std::vector<InputDigest> before{described};
  for (size_t i = 1; i < files.size(); ++i) before.push_back({files[i], sha256OfFile(files[i])});

  loadCrossSectionFile(run.tables, tables);
  loadAirTransferFile(run.tables, transfer);
  loadFilterFile(run.tables, filter);
  readRunConditions(run.conditions, joken);
  const std::string range = weightRangeProblem(run.conditions, run.tables);
  if (!range.empty()) throw InputError(joken, 0, range);
  const std::string target = resultSetProblem(directory, trimmedName(run.conditions.resultName));
  if (!target.empty()) throw InputError(joken, 4, "the result file " + target);
  buildDescribedPhantom(run.phantom, d, description, run.conditions.lungDensity);
  const std::string outside = focusOutsideProblem(run.phantom, run.conditions.focusDistance);
  if (!outside.empty()) throw InputError(description, 0, outside);
  const RegionCells regions = regionCells(run.phantom);
  for (size_t k = 0; k < 3; ++k)
    if ((d.regionDiscs[k] || d.chestBoxes) && !holdsScoredCell(run.phantom, regions.cells[k]))
      throw InputError(description, 0,
                       "\"regions\": the " + std::string(kRegionNames[k]) +
                           " region covers no dose cell whose centre lies in a scored material (a disc or box must "
                           "cover part of a 1 mm dose cell of the middle slab that is not air); its figures would "
                           "read 0");
  if (d.airAround) {
    run.phantom.airAround = true;
    for (int bin = 1; bin <= kSpectrumBins; ++bin)
      run.phantom.airAttenuation[bin] =
          interactionData(run.tables, 0.5f * static_cast<float>(bin)).total * run.phantom.density[kTissueAir];
  }

  // The description may have been read before a change to it: it is read
  // again and must give the same digest, like every other input.
  run.inputs.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    run.inputs.push_back({files[i], sha256OfFile(files[i])});
    if (run.inputs[i] != before[i])
      throw InputError(files[i], 0, "the file changed while it was being read; start the run again");
  }
}
