#include "ui_fonts.h"

#include <cmath>

namespace veltaro {

int twipsToPixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

QRect twipsRect(int left, int top, int width, int height) {
  return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QString substituteFace(const QString& designFace) {
  static const QString kSerif = QStringLiteral("Liberation Serif");
  static const QString kJapanese = QStringLiteral("Noto Sans CJK JP");
  if (designFace == QStringLiteral("Times New Roman")) return kSerif;
  if (designFace == QStringLiteral("Liberation Serif")) return kSerif;
  // Meiryo ("メイリオ"), "HG丸ｺﾞｼｯｸM-PRO", "ＭＳ ゴシック", "ＭＳ Ｐゴシック" and any
  // other face: the Japanese sans face, which also covers Latin text.
  return kJapanese;
}

QFont uiFont(const QString& designFace, double pointSize, bool bold, bool italic) {
  QFont font(substituteFace(designFace));
  font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
  font.setBold(bold);
  font.setItalic(italic);
  font.setStyleHint(designFace == QStringLiteral("Times New Roman") ? QFont::Serif : QFont::SansSerif);
  return font;
}

}  // namespace veltaro
