#pragma once
// The pictures of a report, drawn as the results viewer draws them: the
// maps' own pictures (captions, axes and outline included) and drawing
// code, on a holder that is never shown. Profiles gain +-2 sigma bands where
// the run has its uncertainty; comparisons reuse the same pictures for ratio
// maps and overlaid profiles.
#include <QPixmap>
#include <memory>

#include "run_data.h"

namespace maps {
struct MapPictures;
}
namespace veltaro {
class Picture;
}  // namespace veltaro

class ReportPictures {
 public:
  // Draws the maps of slab 1 of a loaded run.
  explicit ReportPictures(const RunData& run);
  ~ReportPictures();

  QPixmap axialMap(int kind) const;  // kind 1 primary, 2 scattered, 0 total; slab 1
  QPixmap sagittalMap() const;
  QPixmap colourScale() const;
  // The relative-uncertainty map of a kind (1 sigma / dose, slab 1) with its
  // own scale and legend; only for a run with its uncertainty.
  QPixmap uncertaintyMap(int kind);
  // Lateral profiles of slab 1, with +-2 sigma bands under the curves when
  // the run has its uncertainty.
  QPixmap profiles();
  // This run's profiles as above, the other run's drawn over them thinner
  // and lighter.
  QPixmap overlaidProfiles(const RunData& other);
  // Ratio other / run of total dose: axial plane of slab 1, and sagittal
  // plane, coloured by ratioCellColour, with the phantom outline and the
  // viewer's axes; the pictures' captions are left off. Without
  // `noiseTest` no cell is greyed as within noise (a run compared with
  // itself: every ratio is exactly 1).
  QPixmap ratioAxialMap(const RunData& other, bool noiseTest = true);
  QPixmap ratioSagittalMap(const RunData& other, bool noiseTest = true);

 private:
  void drawDoseMaps();

  const RunData& run_;
  std::unique_ptr<maps::MapPictures> pictures_;
};
