#include "run_estimate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace veltaro {
namespace {

QString count(double histories) { return QLocale::c().toString(histories, 'E', 3); }

QString percent(double value) { return QLocale::c().toString(value, 'g', 3); }

}  // namespace

RunKind fastRunKind(int phantomCode) {
  return {phantomCode, QLatin1String(kFastEstimator), QLatin1String(kFastReference), QLatin1String(kFastPrimary)};
}

std::optional<MeasuredSpeed> speedOfRecord(const QByteArray& text, const RunKind& kind) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject record = document.object();
  const QJsonObject options = record.value(QLatin1String("options")).toObject();
  const QJsonValue phantom = record.value(QLatin1String("conditions")).toObject().value(QLatin1String("phantom_code"));
  if (record.value(QLatin1String("mode")).toString() != QLatin1String("parallel") ||
      record.value(QLatin1String("estimator")).toString() != kind.estimator ||
      options.value(QLatin1String("reference")).toString() != kind.reference ||
      options.value(QLatin1String("primary")).toString() != kind.primary || !phantom.isDouble() ||
      phantom.toDouble() != kind.phantomCode || options.contains(QLatin1String("phantom")))
    return std::nullopt;
  MeasuredSpeed speed;
  speed.historiesPerSecond = record.value(QLatin1String("histories_per_second")).toDouble();
  if (!std::isfinite(speed.historiesPerSecond) || speed.historiesPerSecond <= 0) return std::nullopt;
  speed.finish = record.value(QLatin1String("finish")).toString();
  speed.historiesRun = record.value(QLatin1String("histories")).toObject().value(QLatin1String("run")).toDouble();
  const QJsonValue reached =
      record.value(QLatin1String("target_uncertainty")).toObject().value(QLatin1String("reached"));
  if (reached.isDouble() && std::isfinite(reached.toDouble()) && reached.toDouble() > 0 && speed.historiesRun > 0)
    speed.reachedPercent = reached.toDouble();
  return speed;
}

std::optional<MeasuredSpeed> latestSpeed(const QString& directory, const RunKind& kind) {
  std::optional<MeasuredSpeed> latest;
  const QDir dir(directory);
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.run.json")}, QDir::Files)) {
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    std::optional<MeasuredSpeed> speed = speedOfRecord(file.read(1 << 20), kind);
    if (!speed) continue;
    speed->file = info.fileName();
    if (speed->finish.isEmpty()) speed->finish = info.lastModified().toUTC().toString(Qt::ISODate);
    if (!latest || speed->finish > latest->finish) latest = speed;
  }
  return latest;
}

QString durationText(double seconds) {
  const long long s = std::max(1LL, std::llround(std::ceil(seconds)));
  if (s < 60) return QStringLiteral("約 %1 秒").arg(s);
  const long long minutes = (s + 30) / 60;
  if (minutes < 60) return QStringLiteral("約 %1 分").arg(minutes);
  return QStringLiteral("約 %1 時間 %2 分").arg(minutes / 60).arg(minutes % 60);
}

QString fastRunNotice(const RunChoice& choice, double target, double historyCount,
                      const std::optional<MeasuredSpeed>& speed) {
  const QString head = QStringLiteral("*** 高速モード（並列・全コア）***\n\n");
  const QString source = speed ? QStringLiteral("\n\n（%1 に記録された実測速度 %2 ヒストリー/秒による目安です）")
                                     .arg(speed->file, QLocale::c().toString(speed->historiesPerSecond, 'E', 2))
                               : QString();
  if (choice.stop == FastStop::HistoryCount) {
    if (!speed)
      return head + QStringLiteral(
                        "照射光子数 %1 で終了します。\n計算時間の見積もりに使える並列計算の記録が"
                        "作業フォルダにまだありません。")
                        .arg(count(historyCount));
    return head +
           QStringLiteral("照射光子数 %1 の計算時間は %2 の見込みです。")
               .arg(count(historyCount), durationText(historyCount / speed->historiesPerSecond)) +
           source;
  }
  QString text = QStringLiteral(
                     "目標不確かさ %1 %（中心領域のセルの相対 1σ の平均）に達した時点、"
                     "または照射光子数 %2 に達した時点で終了します。")
                     .arg(percent(target), count(historyCount));
  if (!speed)
    return head + text + QStringLiteral("\n計算時間の見積もりに使える並列計算の記録が作業フォルダにまだありません。");
  const QString ceiling = QStringLiteral("\n照射光子数まで計算すると %1 です。")
                              .arg(durationText(historyCount / speed->historiesPerSecond));
  if (speed->reachedPercent) {
    const double ratio = *speed->reachedPercent / target;
    const double needed = std::min(historyCount, speed->historiesRun * ratio * ratio);
    text += QStringLiteral(
                "\n目標までに必要なヒストリー数は約 %1、計算時間は %2 の見込みです"
                "（条件が違えば変わります）。")
                .arg(count(needed), durationText(needed / speed->historiesPerSecond));
  }
  return head + text + ceiling + source;
}

}  // namespace veltaro
