#include "file_selectors.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;

namespace {

// The start of a spectrum table: its comment line, then the count of directions.
const QByteArray kSpectrumStart = "120 kV, 2.5 mm Al\r\n20\r\n";

void touch(const QString& path, const QByteArray& content = kSpectrumStart) {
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

    // Decided by content: the system's own tables and any table whose rows
    // do not start with a number are no spectra, whatever their names; a
    // spectrum that breaks its layout further on stays, for the graph button
    // to say what is wrong with it.
    const struct {
      const char* name;
      QByteArray content;
      bool listed;
    } files[] = {
        {"adult-regions.csv",
         "region,total,total_sd,primary,primary_sd,scattered,scattered_sd,total_mgy,total_sd_mgy\ncentre,0.27,0.01\n",
         false},
        {"adult-vs-child-report-compare.csv", "region,total,other_total,ratio,ratio_sd,runs\r\ncentre,1,2,2,0,x\r\n",
         false},
        {"case.csv", "\xEF\xBB\xBFvolume,ev_per_history,ev_per_history_sd,field\n", false},
        {"torso-organs.csv", "organ,energy_ev_per_history,sd,dose_gy_per_history\nlung,1.5e3,2,1e-16\n", false},
        {"spectrum named like a table-regions.csv", kSpectrumStart + "distance,0,1\r\n", true},
        {"broken spectrum.csv", "120 kV\r\n26\r\n", true},
        {"spectrum with a byte-order mark.csv", "\xEF\xBB\xBF" + kSpectrumStart, true},
        {"empty.csv", "", false},
        {"comment alone.csv", "region 3 tube, 120 kV\n", false},
    };
    QStringList expected = {"A.CSV", "b.csv", "e.Csv"};
    for (const auto& file : files) {
      touch(dir.filePath(file.name), file.content);
      if (file.listed) expected << file.name;
    }
    expected.sort(Qt::CaseInsensitive);
    list.refresh();
    QCOMPARE(texts(list), expected);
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
