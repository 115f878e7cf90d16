#pragma once
// The pictures of a report, drawn by the results viewer itself: a viewer
// window is loaded with the run (never shown) and its pictures are taken as
// they are, captions, axes and outline included. Profiles gain +-2 sigma
// bands where the run has its uncertainty; comparisons reuse the same
// pictures for ratio maps and overlaid profiles.
#include <QPixmap>
#include <memory>

#include "run_data.h"

class Form2;
namespace veltaro {
class Picture;
struct SharedValues;
class MessageSink;
}  // namespace veltaro

class ReportPictures {
 public:
  // Changes the working directory to the result's (the viewer lists the
  // result files there). Throws std::runtime_error when the viewer cannot
  // load the file.
  explicit ReportPictures(const RunData& run);
  ~ReportPictures();

  QPixmap axialMap(int kind) const;  // kind 1 primary, 2 scattered, 0 total; slab 1
  QPixmap sagittalMap() const;
  QPixmap colourScale() const;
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
  veltaro::Picture* picture(int number) const;

  const RunData& run_;
  std::unique_ptr<veltaro::SharedValues> shared_;
  std::unique_ptr<veltaro::MessageSink> messages_;
  std::unique_ptr<Form2> viewer_;
};
