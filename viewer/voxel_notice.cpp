/*
 * Turns each LeftOut item into one Japanese sentence that names what is not used and why, then
 * joins those sentences into the notice line shown in the voxel window. The first function picks
 * the text by the item's reason and fills it from three sources: item.file, item.detail, and the
 * run record's name passed in by the caller. The second function only collects the sentences. An
 * empty list gives an empty string, which the window takes as "hide the notice".
 */
#include "voxel_notice.h"

#include <QStringList>

namespace {

// Converts a std::string to QString with fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString leftOutTextJa(const LeftOut& item, const QString& recordName) {
  const QString f = qs(item.file);
  const QString detail = qs(item.detail);
  switch (item.reason) {
    case LeftOutReason::RecordMissing:
      return QStringLiteral("%1 は使いません：この線量ファイルのものであることを示す実行記録 %2 がありません。")
          .arg(f, recordName);
    case LeftOutReason::RecordUnreadable:
      return QStringLiteral("実行記録 %1 は使いません：読めません（%2）。").arg(recordName, detail);
    case LeftOutReason::RecordOldVersion:
      return QStringLiteral("実行記録 %1 は使いません：ファイルのダイジェストを持たない古い版の記録です。")
          .arg(recordName);
    case LeftOutReason::RecordOtherVersion:
      return QStringLiteral("実行記録 %1 は使いません：版 %2 はこのプログラムでは読めません。").arg(recordName, detail);
    case LeftOutReason::RecordOtherResult:
      return QStringLiteral("実行記録 %1 は使いません：別の線量ファイルの記録です。").arg(recordName);
    case LeftOutReason::RecordNotVoxel:
      return QStringLiteral("実行記録 %1 は使いません：ボクセル世界の計算の記録ではありません。").arg(recordName);
    case LeftOutReason::CompanionMissing:
      return QStringLiteral("%1 は表示しません：%2 に記録されていますが、ファイルがありません。").arg(f, recordName);
    case LeftOutReason::CompanionUnreadable:
      return QStringLiteral("%1 は表示しません：読めません。").arg(f);
    case LeftOutReason::CompanionOtherRun:
      return QStringLiteral("%1 は表示しません：別の計算のファイルです（SHA-256 が %2 の記録と一致しません）。")
          .arg(f, recordName);
    case LeftOutReason::CompanionMalformed:
    // These two reasons share one sentence, so item.detail alone carries what was wrong with the
    // file.
    case LeftOutReason::CompanionMismatch:
      return QStringLiteral("%1 は表示しません：%2。").arg(f, detail);
    case LeftOutReason::WorldNotRecorded:
      return QStringLiteral("解剖と臓器は表示しません：%1 にボクセル世界 %2 の SHA-256 が記録されていません。")
          .arg(recordName, f);
    case LeftOutReason::WorldMissing:
      return QStringLiteral("解剖と臓器は表示しません：%1 に記録されたボクセル世界 %2 が見つかりません。")
          .arg(recordName, f);
    case LeftOutReason::WorldChanged:
      return QStringLiteral(
                 "解剖と臓器は表示しません：%1 は計算に使われたものではありません（SHA-256 が %2 "
                 "の記録と一致しません）。")
          .arg(f, recordName);
    case LeftOutReason::WorldUnreadable:
      return QStringLiteral("解剖と臓器は表示しません：ボクセル世界を読めません（%1）。").arg(detail);
    // This reason still uses the file. The sentence only explains that each voxel shows the value
    // of the dose cell that contains its centre.
    case LeftOutReason::GridNotWhole:
      return QStringLiteral(
                 "%1 "
                 "の線量セルはボクセル世界のボクセルの整数倍ではありません。各ボクセルには中心を含むセルの値を表示しま"
                 "す。")
          .arg(f);
  }
  // Reached only for a reason value outside the enumerators listed above. It adds an empty
  // sentence to the notice.
  return {};
}

QString leftOutNoticeJa(const std::vector<LeftOut>& items, const QString& recordName) {
  QStringList lines;
  for (const LeftOut& item : items) lines << leftOutTextJa(item, recordName);
  // Sentences are joined with one space. With no items the result is empty.
  return lines.join(QLatin1Char(' '));
}
