#include "map_pictures.h"

#include <QLabel>

#include "dose_maps.h"
#include "ui_fonts.h"

using veltaro::Picture;
using veltaro::twipsRect;
using veltaro::uiFont;

namespace maps {

namespace {

const QColor pureBlue(0, 0, 255);
const QString timesNewRoman = QStringLiteral("Times New Roman");

int addLine(BuiltPicture& built, const QString& name, QLineF line, const QColor& colour, bool visible) {
  Picture::OverlayLine overlay;
  overlay.line = line;
  overlay.units = Picture::Units::User;
  overlay.colour = colour;
  overlay.visible = visible;
  const int id = built.picture->addOverlayLine(overlay);
  built.lines.push_back({name, id});
  return id;
}

// Axis letters: labels whose top-left corner sits at a point in the picture's units.
QLabel* addLetter(Picture* picture, const QString& name, const QString& letter, double x, double y) {
  auto* label = new QLabel(letter, picture);
  label->setObjectName(name);
  label->setFont(uiFont(timesNewRoman, 14.25));
  label->adjustSize();
  const QPoint pixel = picture->toPixel(x, y);
  label->move(pixel.x() + picture->borderWidth(), pixel.y() + picture->borderWidth());
  return label;
}

QFont captionFont() { return uiFont(timesNewRoman, 15.75); }

// The axial maps by kind: picture, caption label and the names of their lines.
struct AxialDesign {
  int number;
  const char* label;
  const char* caption;
  const char* horizontalAxis;
  const char* verticalAxis;
  const char* ticks[4];
  const char* letters[2];
  const char* crossHair[2];
  double crossHairLeft, crossHairRight;
};
const AxialDesign axialDesigns[3] = {
    {3,
     "Label22",
     "Total dose",
     "Line8",
     "Line9",
     {"Line23", "Line24", "Line25", "Line26"},
     {"Label46", "Label45"},
     {"Line29", "Line33"},
     -203,
     197},
    {1,
     "Label13",
     "Primary dose",
     "Line4",
     "Line5",
     {"Line13", "Line14", "Line17", "Line18"},
     {"Label40", "Label41"},
     {"Line27", "Line31"},
     -200,
     200},
    {2,
     "Label21",
     "Scattered dose",
     "Line6",
     "Line7",
     {"Line19", "Line20", "Line21", "Line22"},
     {"Label44", "Label43"},
     {"Line28", "Line32"},
     -203,
     197},
};

}  // namespace

Picture* makeMapPicture(QWidget* parent, const QString& name, const QRect& geometry) {
  auto* picture = new Picture(parent);
  picture->setObjectName(name);
  picture->setGeometry(geometry);
  picture->setBackground(Qt::white);
  picture->setForeground(Qt::black);
  picture->clear();
  return picture;
}

QLabel* makePictureLabel(Picture* picture, const QString& name, const QString& caption, int leftTwips, int topTwips,
                         const QFont& font) {
  auto* label = new QLabel(caption, picture);
  label->setObjectName(name);
  label->setFont(font);
  label->adjustSize();
  label->move(picture->borderWidth() + veltaro::twipsToPixels(leftTwips),
              picture->borderWidth() + veltaro::twipsToPixels(topTwips));
  return label;
}

QString doseMapCaption(int kind) { return QString::fromLatin1(axialDesigns[kind].caption); }

QString uncertaintyMapCaption(int kind) {
  static const char* const captions[] = {"Total: 1 σ relative", "Primary: 1 σ relative", "Scattered: 1 σ relative"};
  return QString::fromUtf8(captions[kind]);
}

QLabel* axialCaption(const Picture& picture) {
  for (const AxialDesign& design : axialDesigns)
    if (auto* label = picture.findChild<QLabel*>(QString::fromLatin1(design.label))) return label;
  return nullptr;
}

BuiltPicture buildAxialMapPicture(QWidget* parent, int kind, QPoint topLeftTwips) {
  const AxialDesign& a = axialDesigns[kind];
  BuiltPicture built;
  Picture* picture = built.picture = makeMapPicture(parent, QStringLiteral("Picture%1").arg(a.number),
                                                    twipsRect(topLeftTwips.x(), topLeftTwips.y(), 6135, 5415));
  applyScale(*picture, axialMapScale);
  picture->setCursor(Qt::CrossCursor);
  makePictureLabel(picture, a.label, a.caption, 120, 0, captionFont());
  // Fixed axes, then the blue cross-hair lines.
  addLine(built, a.horizontalAxis, {-203, 0, 202, 0}, Qt::black, true);
  addLine(built, a.verticalAxis, {0, -170, 0, 170}, Qt::black, true);
  addLine(built, a.ticks[0], {-100, -5, -100, 5}, Qt::black, true);
  addLine(built, a.ticks[1], {100, -5, 100, 5}, Qt::black, true);
  addLine(built, a.ticks[2], {-10, -100, 10, -100}, Qt::black, true);
  addLine(built, a.ticks[3], {-10, 100, 10, 100}, Qt::black, true);
  addLetter(picture, a.letters[0], QStringLiteral("X"), 181, -18);
  addLetter(picture, a.letters[1], QStringLiteral("Z"), 5, -170);
  addLine(built, a.crossHair[0], {a.crossHairLeft, 0, a.crossHairRight, 0}, pureBlue, false);
  addLine(built, a.crossHair[1], {0, -178, 0, 182}, pureBlue, false);
  return built;
}

BuiltPicture buildProfilePlotPicture(QWidget* parent, QPoint topLeftTwips) {
  BuiltPicture built;
  Picture* profile = built.picture =
      makeMapPicture(parent, QStringLiteral("Picture5"), twipsRect(topLeftTwips.x(), topLeftTwips.y(), 6135, 3855));
  applyScale(*profile, profilePlotScale);
  profile->setTextFont(uiFont(timesNewRoman, 14.25));
  profile->setCursor(Qt::CrossCursor);
  makePictureLabel(profile, QStringLiteral("Label42"), QStringLiteral("Z = 0"), 120, 0, captionFont());
  addLine(built, QStringLiteral("Line30"), {0, 0, 0, 200}, pureBlue, false);
  return built;
}

BuiltPicture buildSagittalMapPicture(QWidget* parent, QPoint topLeftTwips) {
  BuiltPicture built;
  Picture* sagittal = built.picture =
      makeMapPicture(parent, QStringLiteral("Picture6"), twipsRect(topLeftTwips.x(), topLeftTwips.y(), 6255, 5415));
  applyScale(*sagittal, sagittalMapScale);
  sagittal->setCursor(Qt::CrossCursor);
  makePictureLabel(sagittal, QStringLiteral("Label23"), QStringLiteral("Total dose (sagittal plane)"), 120, 0,
                   captionFont());
  addLine(built, QStringLiteral("Line2"), {-206, 0, 210, 0}, Qt::black, true);
  addLine(built, QStringLiteral("Line3"), {0, -160, 0, 166}, Qt::black, true);
  addLine(built, QStringLiteral("Line11"), {-100, -5, -100, 5}, Qt::black, true);
  addLine(built, QStringLiteral("Line12"), {100, -5, 100, 5}, Qt::black, true);
  addLine(built, QStringLiteral("Line15"), {-5, -100, 5, -100}, Qt::black, true);
  addLine(built, QStringLiteral("Line16"), {-5, 100, 5, 100}, Qt::black, true);
  addLetter(sagittal, QStringLiteral("Label39"), QStringLiteral("Y"), 186, -18);
  addLetter(sagittal, QStringLiteral("Label47"), QStringLiteral("Z"), 2, -154);
  addLine(built, QStringLiteral("Line10"), {0, -160, 0, 166}, pureBlue, false);
  return built;
}

Picture* buildColourScalePicture(QWidget* parent, QPoint topLeftTwips) {
  Picture* scale =
      makeMapPicture(parent, QStringLiteral("Picture7"), twipsRect(topLeftTwips.x(), topLeftTwips.y(), 1455, 4095));
  applyScale(*scale, colourScaleScale);
  const QFont scaleFont = uiFont(timesNewRoman, 12);
  const struct {
    const char* name;
    const char* caption;
    int left, top;
  } ticks[] = {{"Label10", "100", 960, 0},    {"Label11", "90", 1080, 360},  {"Label14", "80", 1080, 720},
               {"Label15", "70", 1080, 1080}, {"Label9", "60", 1080, 1500},  {"Label16", "50", 1080, 1875},
               {"Label17", "40", 1080, 2280}, {"Label18", "30", 1080, 2640}, {"Label19", "20", 1080, 3000},
               {"Label20", "10", 1080, 3420}, {"Label12", "0", 1200, 3720}};
  for (const auto& tick : ticks) makePictureLabel(scale, tick.name, tick.caption, tick.left, tick.top, scaleFont);
  return scale;
}

MapPictures::MapPictures() : holder(std::make_unique<QWidget>()) {
  for (int kind = 0; kind < 3; ++kind) axial[std::size_t(kind)] = buildAxialMapPicture(holder.get(), kind, {}).picture;
  sagittal = buildSagittalMapPicture(holder.get(), {}).picture;
  profile = buildProfilePlotPicture(holder.get(), {}).picture;
  colourScale = buildColourScalePicture(holder.get(), {});
  drawColourScale(*colourScale);
}

MapPictures::~MapPictures() = default;

}  // namespace maps
