/*
 * Draws one run's viewer pictures off screen into a shared set of map widgets, then grabs them as
 * pixmaps for the report pages. The constructor draws the slab-1 dose maps, so the axial, sagittal
 * and colour-scale grabs can be taken at once. uncertaintyMap reuses the axial widgets and redraws
 * the dose maps afterwards. The ratio maps leave their widget holding the ratio picture, so grabs
 * of the dose maps belong before them. Every profile call clears the one profile plot before
 * drawing.
 */
#include "report_pictures.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "dose_maps.h"
#include "map_pictures.h"
#include "picture.h"
#include "provenance.h"
#include "ratio.h"
#include "readout.h"
#include "run_ratio.h"
#include "shared_values.h"
#include "uncertainty.h"
#include "uncertainty_maps.h"

using veltaro::Picture;

namespace {

// The single slab every map, band and profile here reads.
const int slab = 1;

// Vertical strokes from v - 2 sigma to v + 2 sigma at every millimetre of the
// profile, both sides, translucent so that the three bands show through.
void drawBands(Picture& picture, const DoseCube& dose, const DoseCube& sd, double halfWidth) {
  // Drawn in this order, so kind 0 (black) lies over the red and blue bands.
  const struct {
    int kind;
    QColor colour;
  } bands[] = {{2, QColor(0, 0, 255, 70)}, {1, QColor(255, 0, 0, 70)}, {0, QColor(0, 0, 0, 60)}};
  picture.setLineWidth(1);
  for (const auto& band : bands)
    for (int x = 1; x <= int(halfWidth); ++x) {
      // The plot's height is 200 per unit of dose: v = 0.5 and s = 0.01 give a stroke from 96 to
      // 104.
      const double v = dose.at(band.kind, x, slab, 1);
      const double s = sd.at(band.kind, x, slab, 1);
      // Not below the plot's zero line, where its axis labels stand.
      const double low = std::max(0.0, 200 * (v - 2 * s));
      const double high = 200 * (v + 2 * s);
      if (!(high > low)) continue;  // also an unknown (NaN) uncertainty
      for (const double side : {-1.0, 1.0}) picture.line(side * x, low, side * x, high, band.colour);
    }
}

QRgb colourOf(const Rgb& rgb) { return qRgb(rgb.red, rgb.green, rgb.blue); }

}  // namespace

ReportPictures::ReportPictures(const RunData& run) : run_(run), pictures_(std::make_unique<maps::MapPictures>()) {
  drawDoseMaps();
}

ReportPictures::~ReportPictures() = default;

// What the viewer draws when the run is loaded, slab 1.
void ReportPictures::drawDoseMaps() {
  const PhantomOutline& outline = run_.outline;
  // Clearing first drops whatever an earlier uncertainty or ratio drawing left on the axial maps.
  for (veltaro::Picture* map : pictures_->axial) map->clear();
  for (int kind = 0; kind < 3; ++kind) {
    QLabel* caption = maps::axialCaption(*pictures_->axial[std::size_t(kind)]);
    caption->setText(maps::doseMapCaption(kind));
    caption->adjustSize();
  }
  drawAxialMaps(run_.dose, slab, pictures_->axial);
  drawPhantomOutline(outline, veltaro::SharedValues{}.Pi, pictures_->axial);
  pictures_->sagittal->clear();
  drawSagittalMap(run_.dose, outline, *pictures_->sagittal);
}

QPixmap ReportPictures::axialMap(int kind) const { return pictures_->axial[std::size_t(kind)]->grab(); }

QPixmap ReportPictures::sagittalMap() const { return pictures_->sagittal->grab(); }

QPixmap ReportPictures::colourScale() const { return pictures_->colourScale->grab(); }

QPixmap ReportPictures::uncertaintyMap(int kind) {
  // Without an uncertainty cube there is nothing to draw, and the caller gets an empty pixmap.
  if (!run_.sd) return {};
  // A computed primary at its stated bound, as the viewer shows it; the
  // exported uncertainty keeps the cells' own stated errors.
  const bool bound = primaryBoundStated(run_.record);
  std::optional<DoseCube> stated;
  if (bound) {
    // The bound is applied to a copy, so the run's own uncertainty cube stays as read.
    stated.emplace(*run_.sd);
    applyPrimaryBound(run_.dose, *run_.record.primaryErrorBound, *stated);
  }
  const DoseCube& sd = stated ? *stated : *run_.sd;
  // Full scales are taken from the cube actually drawn, so the bounded primary sets its own scale.
  const std::array<double, 3> scales = uncertaintyFullScales(run_.dose, sd);
  for (veltaro::Picture* map : pictures_->axial) map->clear();
  drawUncertaintyAxialMaps(run_.dose, sd, slab, scales, pictures_->axial);
  drawPhantomOutline(run_.outline, veltaro::SharedValues{}.Pi, pictures_->axial);
  veltaro::Picture& map = *pictures_->axial[std::size_t(kind)];
  QLabel* caption = maps::axialCaption(map);
  // Only the primary map (kind 1) is captioned with the stated bound; the other kinds keep the
  // usual uncertainty caption.
  caption->setText(kind == 1 && bound ? QString::fromStdString(primaryBoundCaption(*run_.record.primaryErrorBound))
                                      : maps::uncertaintyMapCaption(kind));
  caption->adjustSize();
  const QPixmap pixmap = map.grab();
  // Redrawing the dose maps keeps later axialMap grabs showing dose rather than uncertainty.
  drawDoseMaps();
  return pixmap;
}

QPixmap ReportPictures::profiles() {
  Picture& plot = *pictures_->profile;
  const PhantomOutline& outline = run_.outline;
  plot.clear();
  if (run_.sd) drawBands(plot, run_.dose, *run_.sd, outline.halfWidth());
  drawProfilePlot(run_.dose, slab, outline, plot);
  return plot.grab();
}

QPixmap ReportPictures::overlaidProfiles(const RunData& other) {
  Picture& plot = *pictures_->profile;
  const PhantomOutline& outline = run_.outline;
  plot.clear();
  if (run_.sd) drawBands(plot, run_.dose, *run_.sd, outline.halfWidth());
  // The other run's bands use this run's half width, so both are laid across the same span.
  if (other.sd) drawBands(plot, other.dose, *other.sd, outline.halfWidth());
  drawProfilePlot(run_.dose, slab, outline, plot);
  // The other run's curves, thinner and in their own colours.
  plot.setLineWidth(1);
  const struct {
    int kind;
    QColor colour;
  } curves[] = {{2, QColor(0, 170, 200)}, {1, QColor(255, 150, 0)}, {0, QColor(0, 150, 0)}};
  for (const auto& curve : curves)
    for (const double side : {-1.0, 1.0}) {
      // Each curve starts at x = 1 on its side, and lineTo carries it out to the half width.
      plot.pset(side, 200 * other.dose.at(curve.kind, 1, slab, 1), curve.colour);
      for (int x = 2; x <= int(outline.halfWidth()); ++x)
        plot.lineTo(side * x, 200 * other.dose.at(curve.kind, x, slab, 1), curve.colour);
    }
  return plot.grab();
}

QPixmap ReportPictures::ratioAxialMap(const RunData& other, bool noiseTest) {
  // Only the first axial picture is used, and it is not redrawn afterwards.
  Picture& map = *pictures_->axial[0];
  map.clear();
  drawAxialCells(map, [&](int column, int row) {
    return colourOf(ratioMapColour(run_, other, column, slab, row, noiseTest));
  });
  // The one picture is passed three times because the outline call draws onto a set of three.
  drawPhantomOutline(run_.outline, veltaro::SharedValues{}.Pi, {&map, &map, &map});
  QLabel* caption = maps::axialCaption(map);
  // The caption is hidden just for the grab and shown again after it.
  caption->hide();
  const QPixmap pixmap = map.grab();
  caption->show();
  return pixmap;
}

QPixmap ReportPictures::ratioSagittalMap(const RunData& other, bool noiseTest) {
  Picture& map = *pictures_->sagittal;
  map.clear();
  drawSagittalCells(map, run_.outline, [&](int atSlab, int row) {
    // The sagittal ratio reads column 1 at each slab.
    return colourOf(ratioMapColour(run_, other, 1, atSlab, row, noiseTest));
  });
  QLabel* caption = map.findChild<QLabel*>(QStringLiteral("Label23"));
  caption->hide();
  const QPixmap pixmap = map.grab();
  caption->show();
  return pixmap;
}
