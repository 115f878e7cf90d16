#include "viewer_texts.h"

#include <cmath>

#include "number_format.h"

namespace viewer_texts {
namespace {

const char* const kKinds[] = {"総線量", "一次線", "散乱線"};

}  // namespace

QString mapsCaption() { return QStringLiteral("マップ："); }
QString doseMaps() { return QStringLiteral("線量"); }
QString uncertaintyMaps() { return QStringLiteral("相対不確かさ（1σ）"); }
QString pointerUncertaintyCaption() { return QStringLiteral("マウス位置の 1σ："); }

QString doseKindName(int kind) { return QString::fromUtf8(kKinds[kind]); }

QString uncertaintyMapCaption(int kind) { return doseKindName(kind) + QStringLiteral("：相対 1σ"); }

QString relativeUncertainty(double value, double sd) {
  if (!(value > 0.0) || !std::isfinite(value) || !std::isfinite(sd)) return {};
  return QStringLiteral("±") + QString::fromStdString(veltaro::formatNumber(100.0 * sd / value, "##0.0")) +
         QStringLiteral(" %（相対）");
}

QString widestRelativeUncertainty() { return QStringLiteral("±100.0 %（相対）"); }

QString statedBound(double percent) {
  return QStringLiteral("≤") + QString::fromStdString(veltaro::formatNumber(percent, "##0.00")) +
         QStringLiteral(" %（計算）");
}

QString boundMapCaption(double percent) {
  return QStringLiteral("一次線：誤差 ≤ ") + QString::fromStdString(veltaro::formatNumber(percent, "##0.00")) +
         QStringLiteral(" %");
}

// The button's designed width holds four wide characters at its face.
QString reportButton() { return QStringLiteral("レポート"); }
QString compareButton() { return QStringLiteral("比較…"); }
QString compareReportButton() { return QStringLiteral("比較レポート（PDF）"); }

QString compareDialogTitle() { return QStringLiteral("比較する結果ファイルを選択"); }
QString resultFileFilter() { return QStringLiteral("結果ファイル (*.dos3)"); }
QString cannotCompare(const QString& problem) { return QStringLiteral("比較できません：%1").arg(problem); }

QString compareWindowTitle(const QString& other, const QString& loaded) {
  return QStringLiteral("  線量比 %1 / %2").arg(other, loaded);
}

QString compareHeading(const QString& other, const QString& loaded) {
  return QStringLiteral("総線量の比 %1 / %2（比較対象 / 表示中）。座標は mm：X 左右、Z 前後、Y 体軸。")
      .arg(other, loaded);
}

QString ratioAxialCaption() { return QStringLiteral("線量比（中央スラブ）"); }
QString ratioSagittalCaption() { return QStringLiteral("線量比（矢状面）"); }

QString differentPhantoms() {
  return QStringLiteral("ファントムが異なるため、領域ごとにだけ比べます（セルは体の別の場所にあたります）。");
}

QString pairingNote(RunPairing pairing) {
  switch (pairing) {
    case RunPairing::SameFile:
      return QStringLiteral("同じ結果ファイルどうしです：比はすべてちょうど 1 です。");
    case RunPairing::SameSeed:
      return QStringLiteral("両方とも同じ乱数シードの計算で、独立ではありません（灰色と ± は独立とみなしています）。");
    case RunPairing::SameStream:
      return QStringLiteral("両方とも従来方式の計算です：同じ乱数列で、比べるための σ がありません。");
    case RunPairing::Unknown:
      return QStringLiteral("独立な計算かどうか記録がありません（灰色と ± は独立とみなしています）。");
    case RunPairing::Independent:
      return QStringLiteral("独立な計算です。灰色：線量の差が 2σ 以内。");
  }
  return {};
}

QString regionColumn() { return QStringLiteral("領域"); }
QString loadedColumn() { return QStringLiteral("表示中 (%)"); }
QString otherColumn() { return QStringLiteral("比較対象 (%)"); }
QString ratioColumn() { return QStringLiteral("比（比較対象 / 表示中）"); }

QString regionName(int region) {
  static const char* const names[] = {"中心", "前面", "側面", "加重平均", "肺", "軟部組織"};
  if (region < 0 || region >= int(std::size(names))) return {};
  return QString::fromUtf8(names[region]);
}

QString phantomNotShown(const QString& problem) {
  return QStringLiteral("計算に使われたファントムを表示していません：%1。").arg(problem);
}

}  // namespace viewer_texts
