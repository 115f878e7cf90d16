#pragma once
// The pictures that hold the maps, built the same way for the results window
// and for anything else that draws the maps (the report): size, scale,
// caption, fixed axes, axis letters and the blue marker lines. Positions are
// in twips of the parent; a picture built for a page sits at (0, 0).
#include <QPoint>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "picture.h"

class QFont;
class QLabel;
class QWidget;

namespace maps {

// An overlay line of a picture by its design name ("Line10", ...).
struct NamedLine {
  QString name;
  int id = 0;
};

struct BuiltPicture {
  veltaro::Picture* picture = nullptr;
  std::vector<NamedLine> lines;
};

// A white picture at a twips rectangle of its parent.
veltaro::Picture* makeMapPicture(QWidget* parent, const QString& name, const QRect& geometry);

// A label inside a picture, positioned in twips from its client area.
QLabel* makePictureLabel(veltaro::Picture* picture, const QString& name, const QString& caption, int leftTwips,
                         int topTwips, const QFont& font);

// The axial map of kind 1 (primary), 2 (scattered) or 0 (total): Picture1,
// Picture2, Picture3 with their captions, axes X and Z, and the hidden
// cross-hair lines.
BuiltPicture buildAxialMapPicture(QWidget* parent, int kind, QPoint topLeftTwips);
// Picture6: the total dose in the sagittal plane, axes Y and Z, the hidden
// plane marker Line10.
BuiltPicture buildSagittalMapPicture(QWidget* parent, QPoint topLeftTwips);
// Picture5: the lateral profiles, caption "Z = 0", the hidden marker Line30.
BuiltPicture buildProfilePlotPicture(QWidget* parent, QPoint topLeftTwips);
// Picture7: the colour bar with its tick labels (0 to 100).
veltaro::Picture* buildColourScalePicture(QWidget* parent, QPoint topLeftTwips);

// The caption of an axial map's picture (its label "Label13", "Label21",
// "Label22"), and the captions of the kind's dose and uncertainty maps.
QLabel* axialCaption(const veltaro::Picture& picture);
QString doseMapCaption(int kind);
QString uncertaintyMapCaption(int kind);

// Every map picture on a hidden holder of its own, for drawing pages
// without a window: the same pictures as in the results window.
struct MapPictures {
  std::unique_ptr<QWidget> holder;
  std::array<veltaro::Picture*, 3> axial{};  // by kind: 0 total, 1 primary, 2 scattered
  veltaro::Picture* sagittal = nullptr;
  veltaro::Picture* profile = nullptr;
  veltaro::Picture* colourScale = nullptr;
  MapPictures();
  ~MapPictures();
};

}  // namespace maps
