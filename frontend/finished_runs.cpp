#include "finished_runs.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include "message_sink.h"
#include "result_set.h"

namespace veltaro {
namespace {

// A sentence naming the console transcript, when there is one.
QString transcriptNote(const QString& directory, const QString& resultFile) {
  const QString log = QString::fromStdString(besideResult(resultFile.toStdString(), ".log"));
  if (!QFileInfo::exists(QDir(directory).filePath(log))) return QString();
  return QStringLiteral("\nコンソールの記録は %1 に保存されています。").arg(log);
}

}  // namespace

void FinishedRuns::completed(const QString& directory, const QString& resultFile) {
  messages_.show(QStringLiteral("*** 計算が終了しました：%1 ***\n「結果表示」で開けます。").arg(resultFile) +
                     transcriptNote(directory, resultFile),
                 MessageIcon::None);
  emit resultArrived(directory, resultFile);
}

void FinishedRuns::endedWithoutResult(const QString& directory, const QString& resultFile) {
  QString note = transcriptNote(directory, resultFile);
  if (note.isEmpty()) note = QStringLiteral("\nコンソールの記録はありません。");
  messages_.show(QStringLiteral("*** %1 の計算は結果を残さずに終了しました ***").arg(resultFile) + note,
                 MessageIcon::Exclamation);
}

void FinishedRuns::stopped(const QString& directory, const QString& resultFile) {
  QString note = transcriptNote(directory, resultFile);
  if (note.isEmpty()) note = QStringLiteral("\nコンソールの記録はありません。");
  messages_.show(QStringLiteral("*** %1 の計算を中止しました ***\n結果は書き込まれていません"
                                "（同じ名前の以前の結果はそのままです）。")
                         .arg(resultFile) +
                     note,
                 MessageIcon::None);
}

void addToFileList(QListWidget& list, const QString& name) {
  int row = 0;
  for (; row < list.count(); ++row) {
    const int order = QString::compare(list.item(row)->text(), name, Qt::CaseInsensitive);
    if (list.item(row)->text() == name) return;
    if (order > 0) break;
  }
  list.insertItem(row, name);
}

}  // namespace veltaro
