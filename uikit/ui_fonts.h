#pragma once
// Fonts and window geometry of the classic layout on this platform.
//
// Window layouts are given in twips (1/1440 inch); at 96 dots per inch one
// screen pixel is 15 twips. Fonts are given by the face names of the original
// design; faces missing here are replaced: the Japanese faces (Meiryo, the
// rounded Gothic "HG丸ｺﾞｼｯｸM-PRO", the MS Gothic faces) by Noto Sans CJK JP,
// Times New Roman by Liberation Serif. Point sizes are turned into pixel
// sizes at 96 dots per inch so that texts have the same size whatever the
// display reports.
#include <QFont>
#include <QRect>
#include <QString>

namespace veltaro {

constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, rounded to the nearest pixel.
int twipsToPixels(int twips);
// A rectangle given in twips (left, top, width, height) in pixels.
QRect twipsRect(int left, int top, int width, int height);

// The face actually used for a face name of the design.
QString substituteFace(const QString& designFace);
// A font for a design face name and point size.
QFont uiFont(const QString& designFace, double pointSize, bool bold = false, bool italic = false);

}  // namespace veltaro
