#pragma once
// Pictures of a voxel world's run, drawn alike by the viewer's voxel window
// and the report: a plane's total (or primary, scattered) dose in the
// viewer's dose colours over the world's anatomy, "no data" hatched, the
// colour legend, and the organs' dose-volume histograms.
//
// A plane is drawn at the world's voxel grid, each voxel as large as it is in
// mm (the same scale across and down). Anatomy: grey from the voxel's density
// (black at 0, lighter with density, nearly white at 2 g/cm^3). Dose: the
// viewer's colour (doseColour: white at 0 %, red from 100 % of the in-air
// kerma) laid over the anatomy at kDoseOpacity. A voxel without dose (outside
// the dose volume or a value that is not a number) shows the anatomy only,
// under blue diagonal hatching; beyond the grid there is neither anatomy nor
// dose, drawn light grey under a faint hatching. Nothing without data is drawn as 0 %.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "dose_volume_histogram.h"
#include "voxel_planes.h"

inline constexpr double kDoseOpacity = 0.6;

// The grey level (0..255) of a density in g/cm^3.
int anatomyGrey(double density);

// The colour of one voxel: dose over anatomy; `hatched` is set when the
// voxel has no dose (the caller hatches it).
QRgb voxelColour(const PlaneSample& sample, bool& hatched);

// Where a plane lies in a picture of `size` pixels: as large as fits, the
// same number of pixels per mm across and down, centred.
struct PlaneView {
  QRectF area;  // the plane's extent in the picture's pixels
  double pixelsPerMm = 1;
  int columns = 0, rows = 0;
  double voxelPixels[2] = {1, 1};  // one voxel's size in pixels, across and down
};
PlaneView fitPlane(const PlaneImage& plane, QSize size);

// The plane's voxel (column, row) at a point of the picture; nothing outside it.
std::optional<std::array<int, 2>> planePixelAt(const PlaneView& view, QPointF point);
// The centre of a voxel of the plane in the picture.
QPointF planePointOf(const PlaneView& view, int column, int row);

// The plane drawn into a picture of `size`, with the crossing lines through
// voxel (column, row) when given.
QImage drawPlane(const PlaneImage& plane, QSize size, std::optional<std::array<int, 2>> crossing);

// The hatching of "no data" over `rect`, as the planes draw it.
void hatch(QPainter& painter, const QRectF& rect);

// The colour legend: the dose scale from 0 to 100 % and beyond, and a
// hatched swatch for "no data". `texts`: the scale's caption, ">= 100 %",
// the no-data line.
struct VoxelLegendTexts {
  QString caption;  // e.g. "Dose (% of in-air kerma)"
  QString noData;   // e.g. "Hatched: no data (outside the dose grid or no value) — never 0 %"
};
QImage drawVoxelLegend(QSize size, const VoxelLegendTexts& texts, int fontPixels);
// The same painted at `where` (real text in a PDF).
void paintVoxelLegend(QPainter& painter, const QRect& where, const VoxelLegendTexts& texts, int fontPixels);
// The height the legend takes at `width` (so that nothing is clipped).
int voxelLegendHeight(int width, const VoxelLegendTexts& texts, int fontPixels);

// The organs' cumulative DVH curves: dose (per cent) across, volume fraction
// (per cent) up, one colour per organ, a legend of the organs right of the plot.
struct DvhPlotTexts {
  QString doseAxis;    // "Dose (% of in-air kerma)"
  QString volumeAxis;  // "Volume (%)"
  QString title;       // "" for none
};
QImage drawDvhPlot(const std::vector<OrganDvh>& curves, const DvhLevels& levels, QSize size, const DvhPlotTexts& texts,
                   int fontPixels);
void paintDvhPlot(QPainter& painter, const QRect& where, const std::vector<OrganDvh>& curves, const DvhLevels& levels,
                  const DvhPlotTexts& texts, int fontPixels);

// The colour of the n-th organ's curve.
QColor organColour(int n);

// A font of the program's face at a pixel size.
QFont voxelFont(int pixels, bool bold = false);
