#include "file_selectors.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;

namespace {

void touch(const QString& path, const QByteArray& content = {}) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(content);
}

QStringList texts(const QListWidget& list) {
  QStringList all;
  for (int i = 0; i < list.count(); ++i) all << list.item(i)->text().trimmed();
  return all;
}

}  // namespace

class FileSelectorsTest : public QObject {
  Q_OBJECT

 private slots:
  void fileListShowsSpectrumFilesOnly() {
    QTemporaryDir dir;
    for (const char* name : {"b.csv", "A.CSV", "c.txt", "d.csv.bak", "e.Csv"}) touch(dir.filePath(name));
    QDir(dir.path()).mkdir("folder.csv");
    FileList list;
    list.setPath(dir.path());
    QCOMPARE(texts(list), QStringList({"A.CSV", "b.csv", "e.Csv"}));
    QCOMPARE(list.fileName(), QString());

    // The system's own tables beside them are no spectra; a file that merely
    // begins alike, or is not a spectrum at all, stays for the reader to judge.
    touch(dir.filePath("adult-regions.csv"),
          "region,total,total_sd,primary,primary_sd,scattered,scattered_sd,total_mgy,total_sd_mgy\n");
    touch(dir.filePath("adult-compare.csv"), "region,total,other_total,ratio,ratio_sd,runs\r\n");
    touch(dir.filePath("case.csv"), "\xEF\xBB\xBFvolume,ev_per_history,ev_per_history_sd,field\n");
    touch(dir.filePath("regional.csv"), "region 3 tube, 120 kV\n");
    list.refresh();
    QCOMPARE(texts(list), QStringList({"A.CSV", "b.csv", "e.Csv", "regional.csv"}));
  }

  void choosingANameIsAClickAndRefreshForgetsIt() {
    QTemporaryDir dir;
    touch(dir.filePath("a.csv"));
    touch(dir.filePath("b.csv"));
    FileList list;
    list.setPath(dir.path());
    QSignalSpy chosen(&list, &FileList::fileChosen);
    QVERIFY(list.choose("b.csv"));
    QCOMPARE(list.fileName(), QString("b.csv"));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QString("b.csv"));
    QVERIFY(!list.choose("missing.csv"));
    // Files written since are listed after a refresh; the choice is gone.
    touch(dir.filePath("c.csv"));
    list.refresh();
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.fileName(), QString());
    QCOMPARE(chosen.count(), 1);
  }

  void directoryListShowsThePathAndTheSubdirectories() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("top/inner");
    QDir(dir.path()).mkpath("top/other");
    DirectoryList list;
    QSignalSpy changed(&list, &DirectoryList::pathChanged);
    list.setPath(dir.filePath("top"));
    QCOMPARE(list.path(), QDir(dir.filePath("top")).absolutePath());
    QStringList shown = texts(list);
    QCOMPARE(shown.first(), QString("/"));
    QCOMPARE(shown.mid(shown.size() - 3), QStringList({"top", "inner", "other"}));
    QCOMPARE(list.item(list.currentRow())->text().trimmed(), QString("top"));
    QCOMPARE(changed.count(), 1);

    // Opening a subdirectory, then an ancestor.
    emit list.itemActivated(list.item(list.count() - 2));
    QCOMPARE(list.path(), QDir(dir.filePath("top/inner")).absolutePath());
    emit list.itemActivated(list.item(0));
    QCOMPARE(list.path(), QString("/"));
    QCOMPARE(changed.count(), 3);
  }

  void driveListFindsTheVolumeOfAPath() {
    DriveList drives;
    QVERIFY(drives.count() >= 1);
    QCOMPARE(drives.itemData(0).toString(), QString("/"));
    QCOMPARE(drives.volumeOf("/"), QString("/"));
    QString volume = drives.volumeOf(QDir::tempPath());
    QVERIFY(!volume.isEmpty());
    QVERIFY(QDir::tempPath().startsWith(volume));
    drives.selectVolumeOf(QDir::tempPath());
    QCOMPARE(drives.drive(), volume);
  }
};

QTEST_MAIN(FileSelectorsTest)
#include "file_selectors_test.moc"
