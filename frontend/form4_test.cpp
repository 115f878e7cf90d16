/*
 * Drives the conditions window through its buttons as an operator would, and checks what reaches
 * joken.dat, the engine launcher, the message sink and the question asker. Each test builds a
 * fresh Windows set over a working folder and usually copies sample21.csv into it. The usual path
 * is start screen, "新規計算", file choice, graph button, "OK", start; each test stops at the step it
 * examines. init() clears stored settings first, so a run mode remembered by one test does not
 * leak into the next. Several checks compare whole images or file bytes, so the layout and the
 * joken.dat format are pinned exactly.
 */
#include <QApplication>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include "controls.h"
#include "result_set.h"
#include "run_watcher.h"
#include "window_test_support.h"

using namespace veltaro;

namespace {

// The prefix the window puts on messages about refused entries. Tests also check that write
// failures and unsaved-result refusals do not carry it, so those are not taken for input mistakes.
const QString kInputError = QStringLiteral("*** 入力に誤りがあります ***");

// Counts the pixels that are not pure white. A cleared graph gives 0, and the drawing tests expect
// more than 1000, which tells a drawn graph from a blank one without comparing images.
int nonWhite(const Picture& picture) {
  int n = 0;
  const QImage& image = picture.image();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

// Start screen, "新規計算", a click on the sample file, the graph button.
void toGraphs(Windows& w) {
  // Leaves the window with sample21.csv read and both graphs drawn, "OK" enabled but nothing
  // written yet. The file must already be in the working folder. A failing QVERIFY here returns
  // only from this helper, not from the calling test.
  w.form1.show();
  w.form1.Command1->click();
  QVERIFY(w.form4.File1->choose("sample21.csv"));
  w.form4.Command1->click();
}

// The run mode set as the operator would click it.
void choose(Form4& form, const QString& mode, const QString& target = "1.0") {
  // Any mode other than "exact" and "fast count" means fast mode with a target stop. ModeFast is
  // clicked first because the stop row is only enabled in fast mode.
  if (mode == "exact") {
    form.ModeExact->click();
    return;
  }
  form.ModeFast->click();
  if (mode == "fast count") {
    form.StopCount->click();
  } else {
    form.StopTarget->click();
    // keyClicks appends to what is there, so the box is emptied first. An empty target leaves the
    // box empty, which unusableTargetIsAnInputError relies on.
    form.TargetBox->clear();
    QTest::keyClicks(form.TargetBox, target);
  }
}

// The window's picture with the given rectangles painted over.
QImage withoutAreas(const QImage& image, const std::vector<QRect>& areas) {
  // Both grabs are converted to RGB32 so the QImage comparison looks only at pixels. The given
  // areas are then filled with one colour, so the added controls' own pixels drop out of the
  // comparison. Points outside the image are skipped.
  QImage copy = image.convertToFormat(QImage::Format_RGB32);
  for (const QRect& area : areas)
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (copy.rect().contains(x, y)) copy.setPixel(x, y, qRgb(255, 0, 255));
  return copy;
}

}  // namespace

// Each private slot is a test. A slot ending in _data supplies rows to the test of the same name,
// which reads them with QFETCH.
class Form4Test : public QObject {
  Q_OBJECT

 private slots:
  // Every test starts from a first start's settings.
  void init() {
    // Clearing the settings place here gives every test the settings of a first start, whatever an
    // earlier test stored.
    TestSettingsPlace place;
    TestSettingsPlace::clear();
  }

  void wholeFlowWritesTheConditionsAndStartsTheEngine() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    w.form1.show();
    w.form1.Command1->click();
    QVERIFY(w.form4.isVisible());
    QVERIFY(!w.form1.isVisible());
    // The buttons are enabled in stages: the graph button once a file is chosen, "OK" once the
    // graphs are drawn, the start button once "OK" has written the file.
    QVERIFY(!w.form4.Command1->isEnabled());
    QVERIFY(!w.form4.Command5->isEnabled());
    QVERIFY(!w.form4.Command3->isEnabled());
    // Only the copied spectrum is listed.
    QCOMPARE(w.form4.File1->count(), 1);

    QVERIFY(w.form4.File1->choose("sample21.csv"));
    // Choosing a file only fills Text6 from the file's comment. The graphs wait for Command1.
    QCOMPARE(w.form4.Text6->text(), QString("Halvit spectrum, 120 kV, W target, 3.0 mmAl + bow-tie, 21 directions"));
    QVERIFY(w.form4.Command1->isEnabled());
    QVERIFY(!w.form4.Command5->isEnabled());

    w.form4.Command1->click();
    // The graph button proposes the result name from the spectrum file's base name, sample21.
    QCOMPARE(w.form4.Text7->text(), QString("sample21"));
    QVERIFY(w.form4.Command5->isEnabled());
    QVERIFY(nonWhite(*w.form4.Picture3) > 1000);
    QVERIFY(nonWhite(*w.form4.Picture4) > 1000);
    QVERIFY(w.messages.messages.empty());

    w.form4.Command5->click();
    // The written file is compared byte for byte with the expected one. This pins the line endings
    // and number formats that the default entries produce.
    QCOMPARE(fileBytes(w.joken()), fileBytes(QFINDTESTDATA("../core/testdata/joken_sample21.dat")));
    QVERIFY(w.form4.Command3->isEnabled());
    // After "OK", the start button holds the focus.
    QCOMPARE(w.form4.focusWidget(), w.form4.Command3);
    // On "OK" the default lung density 0.25 is copied into the shared values.
    QCOMPARE(w.shared.LungDensity, 0.25);

    w.form4.Command3->click();
    // The engine is started in the working folder, and the operator is handed back to the start
    // screen.
    QCOMPARE(w.launcher.starts, 1);
    QCOMPARE(w.launcher.lastDirectory, QDir(w.work.path()).absolutePath());
    QVERIFY(w.form1.isVisible());
    QVERIFY(!w.form4.isVisible());

    // Message 0 is the long-time notice that "OK" gives; message 1 comes with the start. Both have
    // no icon.
    QCOMPARE(w.messages.messages.size(), size_t(2));
    QCOMPARE(w.messages.messages[0].text, QString("*** シミュレーションには長時間を要します ***"));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::None);
    QCOMPARE(w.messages.messages[1].text, QString("*** 時間終了までお待ちください。***"));
    QCOMPARE(w.messages.messages[1].icon, MessageIcon::None);
  }

  void entriesReachTheFile() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Option3->click();
    QCOMPARE(w.shared.PhantomCode, short(3));
    // Entries are read leniently. "60cm" is written as 060.0 and " 5" as 005.0. 123456789 is
    // rounded to four significant digits as 1.235E+08.
    w.form4.Text1->setText("0.3");
    w.form4.Text2->setText("60cm");
    w.form4.Text3->setText("10cm");
    w.form4.Text4->setText(" 5");
    w.form4.Text5->setText("123456789");
    w.form4.Text7->setText("r");
    w.form4.Command5->click();
    // Lines end in CR LF, so splitting on LF leaves the CR at the end of each line. Index 2, the
    // spectrum name, is checked in conditionsNameTheFileTheSpectrumCameFrom.
    QList<QByteArray> lines = fileBytes(w.joken()).split('\n');
    QCOMPARE(lines[0], QByteArray(" 3 \r"));
    QCOMPARE(lines[1], QByteArray("0.300\r"));
    QCOMPARE(lines[3], QByteArray("r.dos3\r"));
    QCOMPARE(lines[4], QByteArray("060.0\r"));
    QCOMPARE(lines[5], QByteArray("010.0\r"));
    QCOMPARE(lines[6], QByteArray("005.0\r"));
    QCOMPARE(lines[7], QByteArray("1.235E+08\r"));
    QCOMPARE(w.shared.LungDensity, 0.3);

    // A second "OK" rewrites the file with the current entries.
    w.form4.Option1->click();
    w.form4.Command5->click();
    // Each "OK" gives one notice and no error, hence two messages for the two clicks.
    QCOMPARE(fileBytes(w.joken()).left(4), QByteArray(" 1 \r"));
    QCOMPARE(w.messages.messages.size(), size_t(2));
  }

  // Each row names the box to spoil, the text to put in it and a part of the expected message.
  // 9.99 for the rotation width and 0.5 for the axial width are refused, while "10cm" and " 5"
  // pass in entriesReachTheFile. A result name of 26 characters is too long.
  void refusedEntriesWriteNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("rotation width") << "Text3"
                                    << "9.99" << kInputError;
    QTest::newRow("axial width") << "Text4"
                                 << "0.5" << kInputError;
    QTest::newRow("lung density") << "Text1"
                                  << "abc" << kInputError;
    QTest::newRow("histories too large") << "Text5"
                                         << "1e999" << kInputError;
    QTest::newRow("long result name") << "Text7" << QString(26, 'r') << QString::fromUtf8("長すぎます");
    QTest::newRow("result name with folder") << "Text7"
                                             << "../r" << QString::fromUtf8("使えません");
    // What the engine would refuse is refused here, in the engine's words.
    QTest::newRow("empty result name") << "Text7"
                                       << ""
                                       << "the result file name is empty";
    QTest::newRow("focus distance not a number") << "Text2"
                                                 << "abc"
                                                 << "joken.dat, line 5: the focus distance must be positive";
    QTest::newRow("histories beyond the engine's") << "Text5"
                                                   << "2e18"
                                                   << "the history count must lie in 0..1E+18";
  }

  void refusedEntriesWriteNothing() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    // Starting from any line edit keeps edit non-null. The loop then picks the box the row names.
    QLineEdit* edit = w.form4.findChild<QLineEdit*>();
    const std::pair<QString, QLineEdit*> boxes[] = {{"Text1", w.form4.Text1}, {"Text2", w.form4.Text2},
                                                    {"Text3", w.form4.Text3}, {"Text4", w.form4.Text4},
                                                    {"Text5", w.form4.Text5}, {"Text7", w.form4.Text7}};
    for (auto [name, candidate] : boxes)
      if (name == box) edit = candidate;
    edit->setText(text);
    w.form4.Command5->click();
    // Exactly one warning and no joken.dat: a refused "OK" writes nothing and leaves the start
    // button disabled.
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QVERIFY2(w.messages.messages[0].text.contains(message), qPrintable(w.messages.messages[0].text));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::Exclamation);
    QVERIFY(!QFile::exists(w.joken()));
    QVERIFY(!w.form4.Command3->isEnabled());
  }

  // A failed write is not an error in the input: it says the file could not
  // be saved and why, and leaves no file.
  void failedWriteSaysSoAndLeavesNoFile() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    // A directory named joken.dat makes the write fail without changing any permissions.
    QVERIFY(QDir(w.work.path()).mkdir("joken.dat"));
    w.form4.Command5->click();
    QCOMPARE(w.messages.messages.size(), size_t(1));
    const QString text = w.messages.messages[0].text;
    QVERIFY2(text.startsWith(QString::fromUtf8("*** 条件ファイル joken.dat を保存できません ***")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromUtf8("joken.dat を書き込めません：")), qPrintable(text));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::Exclamation);
    QVERIFY(!w.form4.Command3->isEnabled());
    // Only the spectrum is left, hidden files included, so nothing from the failed write remains.
    QCOMPARE(QDir(w.work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sample21.csv"});
  }

  // A folder that takes no files (a read-only mount, or without the right to
  // write) is named as such, in place of the system's reason.
  void readOnlyFolderIsNamedAsSuch() {
    // The text function is checked directly. With folderWritable false, the system's reason is
    // replaced by the read-only wording.
    const QString readOnly = conditionsWriteFailureText("/media/cd/work", false, "Read-only file system");
    QVERIFY2(readOnly.contains(QString::fromUtf8("作業フォルダ /media/cd/work は読み取り専用です")), qPrintable(readOnly));
    QVERIFY(!readOnly.contains("Read-only file system"));
    QVERIFY(!readOnly.contains(kInputError));
    const QString other = conditionsWriteFailureText("/home/op/work", true, "No space left on device");
    QVERIFY(other.contains(QString::fromUtf8("joken.dat を書き込めません：No space left on device")));
    QVERIFY(!other.contains(QString::fromUtf8("読み取り専用")));
  }

  // A run that could not save its result is not started: a read-only
  // folder is named as such, a write-protected member of the set by the
  // engine's words; neither is called an input error.
  void runThatCannotSaveIsNotStarted() {
    // The problem text is ignored when the folder is read-only, so any string fits here.
    const QString readOnly = runCannotSaveText("/media/cd/work", false, "unused");
    QVERIFY2(readOnly.contains(QString::fromUtf8("作業フォルダ /media/cd/work に書き込めません（読み取り専用）")),
             qPrintable(readOnly));
    QVERIFY(!readOnly.contains(kInputError));

    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Command5->click();
    // The earlier result is made read-only after "OK". The check at start must catch it: the
    // operator is not asked about replacing it and the engine is not launched. The message uses
    // the engine's wording about the write-protected file.
    w.writeFile("sample21.dos3", "an earlier result\n");
    QFile::setPermissions(w.path("sample21.dos3"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    w.messages.clear();
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 0);
    QVERIFY(w.questions.asked.empty());
    QCOMPARE(w.messages.messages.size(), size_t(1));
    const QString text = w.messages.messages[0].text;
    QVERIFY2(text.contains(QString::fromUtf8("結果を保存できません")) && text.contains("write-protected"),
             qPrintable(text));
    QVERIFY(!text.contains(kInputError));
  }

  void graphButtonNeedsAChosenFile() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    // A subfolder to move into, so that the chosen file leaves the list.
    QDir(w.work.path()).mkdir("sub");
    w.form1.Command1->click();
    QVERIFY(w.form4.File1->choose("sample21.csv"));
    // Changing the directory clears the choice; the graph button stays enabled.
    w.form4.Dir1->setPath(w.path("sub"));
    QCOMPARE(w.form4.File1->fileName(), QString());
    QVERIFY(w.form4.Command1->isEnabled());
    // Pressing the still-enabled button with no file chosen gives a warning and draws nothing.
    w.form4.Command1->click();
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QCOMPARE(w.messages.messages[0].text, QString("ファイルが選択されていません"));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::Exclamation);
    QVERIFY(!w.form4.Command5->isEnabled());
    QCOMPARE(nonWhite(*w.form4.Picture3), 0);
  }

  void brokenSpectrumFileKeepsThePreviousState() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    QByteArray broken = fileBytes(QFINDTESTDATA("../core/testdata/sample21.csv")).replace("\r\n20\r\n", "\r\n26\r\n");
    w.writeFile("broken.csv", broken);
    toGraphs(w);
    // A snapshot of the drawn graph, compared after the failed read.
    const QImage graph = w.form4.Picture3->image().copy();
    w.form4.Text7->setText("edited");

    QVERIFY(w.form4.File1->choose("broken.csv"));
    w.form4.Command1->click();
    QCOMPARE(w.messages.messages.size(), size_t(1));
    const QString text = w.messages.messages[0].text;
    QVERIFY2(text.contains("broken.csv") && text.contains("26"), qPrintable(text));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::Exclamation);
    // After a failed read, the spectrum, its file name, the graph, the edited result name and the
    // enabled "OK" are all as they were.
    QCOMPARE(w.form4.spectrumData().LastDirection, 20);
    QCOMPARE(w.form4.spectrumFileName(), QString("sample21.csv"));
    QCOMPARE(w.form4.Picture3->image(), graph);
    QCOMPARE(w.form4.Text7->text(), QString("edited"));
    QVERIFY(w.form4.Command5->isEnabled());
  }

  void conditionsNameTheFileTheSpectrumCameFrom() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "other.csv"));
    toGraphs(w);
    // Clicking another name only shows its comment; the graphs stay.
    QVERIFY(w.form4.File1->choose("other.csv"));
    QCOMPARE(w.form4.Text7->text(), QString("sample21"));
    w.form4.Command5->click();
    // Line index 2 of joken.dat names the file whose spectrum was read, sample21.csv, not the file
    // clicked last.
    QCOMPARE(fileBytes(w.joken()).split('\n')[2], QByteArray("sample21.csv\r"));
  }

  void fileThatVanishedCannotBeChosen() {
    Windows w;
    // The file is in the list when the window opens and is deleted before it is chosen.
    w.writeFile("gone.csv", "comment\r\n20\r\n");
    w.form1.Command1->click();
    QFile::remove(w.path("gone.csv"));
    // The name can still be chosen from the list. Reading then fails with a message naming the
    // file, and the graph button stays disabled.
    QVERIFY(w.form4.File1->choose("gone.csv"));
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QVERIFY(w.messages.messages[0].text.contains("gone.csv"));
    QVERIFY(!w.form4.Command1->isEnabled());
  }

  void failedEngineStartStaysInTheConditionsWindow() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Command5->click();
    // The next start is set to fail with this reason. The reason is shown as it is, and the window
    // stays open.
    w.launcher.next = {false, QStringLiteral("no terminal here")};
    w.form4.Command3->click();
    QCOMPARE(w.messages.messages.back().text, QString("no terminal here"));
    QCOMPARE(w.messages.messages.back().icon, MessageIcon::Exclamation);
    QVERIFY(w.form4.isVisible());
    QVERIFY(!w.form1.isVisible());
  }

  void newCalculationResetsEverything() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Option4->click();
    w.form4.Text1->setText("1");
    w.form4.Text2->setText("70");
    w.form4.Text5->setText("5");
    w.form4.Command5->click();
    w.form4.Command2->click();  // back to the start screen, entries kept
    QVERIFY(w.form1.isVisible());
    QCOMPARE(w.form4.Text2->text(), QString("70"));

    // A new calculation restores the defaults: 0.25, 60, 40, 5 and 100000000, an empty comment and
    // name, and the adult phantom with code 1. All three buttons are disabled and the lists are
    // back at the working folder.
    w.form1.Command1->click();
    QCOMPARE(nonWhite(*w.form4.Picture3), 0);
    QCOMPARE(nonWhite(*w.form4.Picture4), 0);
    QCOMPARE(w.form4.Text1->text(), QString("0.25"));
    QCOMPARE(w.form4.Text2->text(), QString("60"));
    QCOMPARE(w.form4.Text3->text(), QString("40"));
    QCOMPARE(w.form4.Text4->text(), QString("5"));
    QCOMPARE(w.form4.Text5->text(), QString("100000000"));
    QCOMPARE(w.form4.Text6->text(), QString());
    QCOMPARE(w.form4.Text7->text(), QString());
    QVERIFY(w.form4.Option1->isChecked());
    QCOMPARE(w.shared.PhantomCode, short(1));
    QVERIFY(!w.form4.Command1->isEnabled());
    QVERIFY(!w.form4.Command3->isEnabled());
    QVERIFY(!w.form4.Command5->isEnabled());
    QCOMPARE(w.form4.Dir1->path(), QDir(w.work.path()).absolutePath());
  }

  void referenceWindowOpensBesideAndOnlyOnce() {
    Windows w;
    w.form1.Command1->click();
    w.form4.Command4->click();
    // A second click still leaves exactly one reference window among the top-level widgets.
    w.form4.Command4->click();
    QVERIFY(w.form3.isVisible());
    QVERIFY(w.form4.isVisible());
    QCOMPARE(QApplication::topLevelWidgets().count(&w.form3), 1);
    // Its own button hides it, and Command4 shows it again.
    w.form3.Command1->click();
    QVERIFY(!w.form3.isVisible());
    w.form4.Command4->click();
    QVERIFY(w.form3.isVisible());
    // It stays open when the conditions window is left.
    w.form4.Command2->click();
    QVERIFY(w.form3.isVisible());
  }

  void closingTheWindowGoesBackToTheStart() {
    Windows w;
    w.form1.Command1->click();
    // Closing goes through closeEvent, which shows the start screen.
    w.form4.close();
    QVERIFY(!w.form4.isVisible());
    QVERIFY(w.form1.isVisible());
  }

  void driveChangeLeadsToThatDrivesCurrentDirectory() {
    Windows w;
    w.form1.Command1->click();
    // The working folder is left first, so coming back to it shows that the drive change had an
    // effect.
    w.form4.Dir1->setPath("/");
    // Signals are public in Qt, so the test can emit the drive list's signal itself.
    emit w.form4.Drive1->driveChanged(w.form4.Drive1->volumeOf(w.work.path()));
    QCOMPARE(w.form4.Dir1->path(), QDir(w.work.path()).absolutePath());
    QCOMPARE(w.form4.File1->path(), QDir(w.work.path()).absolutePath());
    // An unknown drive gives a warning and leaves both lists where they were.
    emit w.form4.Drive1->driveChanged("/no/such/drive");
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::Exclamation);
    QCOMPARE(w.form4.Dir1->path(), QDir(w.work.path()).absolutePath());
  }

  void layoutFollowsTheDesign() {
    Windows w;
    // The sizes and geometries are fixed pixel values of the design. A layout change must update
    // them here.
    QCOMPARE(w.form4.size(), QSize(1056, 703));
    QCOMPARE(w.form4.windowTitle(), QString("Veltaro"));
    QCOMPARE(w.form4.Picture3->geometry(), QRect(272, 48, 417, 361));
    QCOMPARE(w.form4.Picture4->geometry(), QRect(696, 48, 329, 361));
    QCOMPARE(w.form4.Command3->geometry(), QRect(712, 648, 329, 41));
    QCOMPARE(w.form4.Command1->text(), QString("OK,  グラフ表示"));
    QCOMPARE(w.form4.Option2->text(), QString("10 歳児"));
    QCOMPARE(w.form4.Frame1->title(), QString("モデル 選択"));
    QCOMPARE(w.form4.Text2->alignment(), Qt::AlignCenter);
  }

  void defaultRunModeIsTheDesignedStart() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    QVERIFY(w.form4.ModeExact->isChecked());
    QVERIFY(!w.form4.StopRow->isEnabled());
    // The watcher must be set before the start for the run to be counted.
    RunWatcher watcher(nullptr, 60000);
    w.form4.setRunWatcher(&watcher);
    toGraphs(w);
    w.form4.Command5->click();
    w.form4.Command3->click();
    // The bare engine with its dialogue; only the transcript is new.
    QCOMPARE(w.launcher.lastRun.arguments, QStringList());
    QCOMPARE(w.launcher.lastRun.transcript, QString("sample21.log"));
    // The transcript is named after the result. Exact mode does not hold the console on failure,
    // and nothing is asked because no earlier result exists.
    QVERIFY(!w.launcher.lastRun.holdOnFailure);
    QVERIFY(w.questions.asked.empty());
    QCOMPARE(watcher.watching(), 1);
  }

  void onlyAStartedRunIsWatched() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    RunWatcher watcher(nullptr, 60000);
    w.form4.setRunWatcher(&watcher);
    QSignalSpy ended(&watcher, &RunWatcher::runEndedWithoutResult);
    toGraphs(w);
    w.form4.Command5->click();
    // A failed start is not watched; only the successful second start is.
    w.launcher.next = {false, QStringLiteral("no terminal here")};
    w.form4.Command3->click();
    QCOMPARE(watcher.watching(), 0);
    w.launcher.next = {true, QString()};
    w.form4.Command3->click();
    QCOMPARE(watcher.watching(), 1);
    // The engine takes the name's lock while it runs and lets go at its end.
    {
      std::string problem;
      // While the test holds the name's lock, poll sees the run as going. After the scope releases
      // the lock, the next poll reports the run ended without a result, with sample21.dos3 as the
      // signal's second argument.
      const auto engine = ResultLock::acquire(QDir(w.work.path()).absolutePath().toStdString(), "sample21.dos3", problem);
      QVERIFY2(engine, problem.c_str());
      watcher.poll();
    }
    watcher.poll();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended[0][1].toString(), QString("sample21.dos3"));
  }

  // "計算中止" is there only while a run started here is watched; it asks
  // first, and signals only the engine: a name held by another process (here
  // this test itself), or by nobody, is left alone with a message.
  void stopButtonAsksAndSignalsOnlyTheEngine() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    RunWatcher watcher(nullptr, 60000);
    w.form4.setRunWatcher(&watcher);
    QSignalSpy stopped(&watcher, &RunWatcher::runStopped);
    // The stop button is hidden until a watched run has started.
    QVERIFY(w.form4.StopRunButton->isHidden());
    toGraphs(w);
    w.form4.Command5->click();
    w.form4.Command3->click();
    QVERIFY(!w.form4.StopRunButton->isHidden());
    // Whole, on free ground: clear of every other control of the window, its
    // caption within it.
    w.form4.show();
    const QRect stop = w.form4.StopRunButton->geometry();
    QVERIFY(QRect(QPoint(0, 0), w.form4.size()).contains(stop));
    // The button must fit its caption with at least 8 pixels to spare.
    QVERIFY(stop.width() >= w.form4.StopRunButton->fontMetrics().horizontalAdvance(w.form4.StopRunButton->text()) + 8);
    // Only direct, visible children are checked for overlap. Shape children are exempt.
    for (QWidget* other : w.form4.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (other != w.form4.StopRunButton && other->isVisible() && !dynamic_cast<Shape*>(other))
        QVERIFY2(!stop.intersects(other->geometry()),
                 qPrintable(other->objectName() + " " + other->metaObject()->className()));

    // When the answer is no, one question names the result and nothing is stopped.
    w.questions.answer = false;
    w.form4.StopRunButton->click();
    QCOMPARE(w.questions.asked.size(), size_t(1));
    QVERIFY(w.questions.asked[0].contains("sample21.dos3"));
    w.messages.clear();

    w.questions.answer = true;
    w.form4.StopRunButton->click();  // nobody holds the name yet
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QVERIFY2(w.messages.messages[0].text.contains(QString::fromUtf8("見つかりません")),
             qPrintable(w.messages.messages[0].text));
    {
      std::string problem;
      // Here the test itself holds the name, so the lock's holder is not the engine. The button
      // leaves it alone and says so in a second message.
      const auto holder =
          ResultLock::acquire(QDir(w.work.path()).absolutePath().toStdString(), "sample21.dos3", problem);
      QVERIFY2(holder, problem.c_str());
      w.form4.StopRunButton->click();
      QCOMPARE(w.messages.messages.size(), size_t(2));
      QVERIFY2(w.messages.messages[1].text.contains("Morvek"), qPrintable(w.messages.messages[1].text));
      watcher.poll();
    }
    watcher.poll();  // the name let go without a stop that was sent: not a stop
    QCOMPARE(stopped.count(), 0);
    // Once the name is released, the run is no longer watched and the button hides again.
    QCOMPARE(watcher.watching(), 0);
    QVERIFY(w.form4.StopRunButton->isHidden());
  }

  void runModeReachesTheEngineAndNotTheConditionsFile_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("arguments");
    // Every fast run gets the same fixed options. Only a target stop appends --target-uncertainty,
    // with the value as typed, for example 0.5.
    const QStringList parallel = {"--yes", "--threads", "0", "--reference", "quadrature", "--primary", "auto"};
    QTest::newRow("exact") << "exact"
                           << "" << QStringList{};
    QTest::newRow("fast, history count") << "fast count"
                                         << "" << parallel;
    QTest::newRow("fast, target 1 %") << "fast target"
                                      << "1" << parallel + QStringList{"--target-uncertainty", "1"};
    QTest::newRow("fast, target 0.5 %") << "fast target"
                                        << "0.5" << parallel + QStringList{"--target-uncertainty", "0.5"};
  }

  void runModeReachesTheEngineAndNotTheConditionsFile() {
    QFETCH(QString, mode);
    QFETCH(QString, target);
    QFETCH(QStringList, arguments);
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    choose(w.form4, mode, target);
    w.form4.Command5->click();
    // The engine reads the same conditions in every mode; the history count
    // is the fast mode's count or ceiling.
    QCOMPARE(fileBytes(w.joken()), fileBytes(QFINDTESTDATA("../core/testdata/joken_sample21.dat")));
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 1);
    QCOMPARE(w.launcher.lastRun.arguments, arguments);
    // Only fast runs hold the console open when the engine fails.
    QCOMPARE(w.launcher.lastRun.holdOnFailure, mode != "exact");
    QCOMPARE(w.launcher.lastRun.transcript, QString("sample21.log"));
    QVERIFY(w.form1.isVisible());
  }

  void unusableTargetIsAnInputError_data() {
    QTest::addColumn<QString>("target");
    // Each of these targets must be refused: zero, a negative value, text, an empty box, and a
    // value with a unit attached.
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1";
    QTest::newRow("text") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("with the unit") << "1%";
  }

  void unusableTargetIsAnInputError() {
    QFETCH(QString, target);
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    choose(w.form4, "fast target", target);
    w.form4.Command5->click();
    QCOMPARE(w.messages.messages.size(), size_t(1));
    QVERIFY(w.messages.messages[0].text.startsWith(kInputError));
    QVERIFY(w.messages.messages[0].text.contains(QString::fromUtf8("目標不確かさ")));
    QVERIFY(!QFile::exists(w.joken()));
    QVERIFY(!w.form4.Command3->isEnabled());

    // A target edited to nonsense after "OK" does not start the engine either.
    w.messages.clear();
    // "OK" is pressed with a valid 2 and the box is then spoiled. The start checks the target
    // again and refuses.
    choose(w.form4, "fast target", "2");
    w.form4.Command5->click();
    choose(w.form4, "fast target", target);
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 0);
    QVERIFY(w.messages.messages.back().text.startsWith(kInputError));

    // The history count alone does not need the target.
    w.form4.StopCount->click();
    // Switching to the count stop lets the same confirmed conditions start without a new "OK".
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 1);
  }

  void runChoiceIsRememberedByTheNextSession() {
    {
      Windows first;
      // Choices made in one Windows set are seen by the next set built after it. Nothing is
      // cleared between them within this test.
      choose(first.form4, "fast target", "0.7");
    }
    Windows w;
    QVERIFY(w.form4.ModeFast->isChecked());
    QVERIFY(w.form4.StopTarget->isChecked());
    QCOMPARE(w.form4.TargetBox->text(), QString("0.7"));
    QVERIFY(w.form4.StopRow->isEnabled());
    QVERIFY(w.form4.TargetBox->isEnabled());
    // Back to the exact mode: also remembered, with the fast mode's entries kept.
    w.form4.ModeExact->click();
    Windows next;
    // Exact mode comes back with the target stop and 0.7 still set, but the stop row is disabled.
    QVERIFY(next.form4.ModeExact->isChecked());
    QVERIFY(!next.form4.StopRow->isEnabled());
    QVERIFY(next.form4.StopTarget->isChecked());
    QCOMPARE(next.form4.TargetBox->text(), QString("0.7"));
  }

  void newCalculationLeavesTheRunModeAlone() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    choose(w.form4, "fast target", "3");
    w.form4.Text5->setText("5");
    w.form4.Command2->click();
    w.form1.Command1->click();
    // The entries are reset, while the run mode and its target stay.
    QCOMPARE(w.form4.Text5->text(), QString("100000000"));
    QCOMPARE(w.form4.Text7->text(), QString());
    QVERIFY(!w.form4.Command5->isEnabled());
    QVERIFY(w.form4.ModeFast->isChecked());
    QVERIFY(w.form4.StopTarget->isChecked());
    QCOMPARE(w.form4.TargetBox->text(), QString("3"));
  }

  void replacingAnEarlierResultIsAsked_data() {
    QTest::addColumn<QString>("present");  // empty: nothing of the name is there
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("started");
    // A question is asked only when a member of the result's set already exists: .dos3, .sd3,
    // .sdt3 or .run.json. A .log alone, or another name's result, asks nothing. Whether the run
    // starts then follows the answer.
    QTest::newRow("nothing there") << "" << false << false << true;
    QTest::newRow("another name's result") << "other.dos3" << false << false << true;
    QTest::newRow("only a transcript") << "sample21.log" << false << false << true;
    QTest::newRow("result, replace") << "sample21.dos3" << true << true << true;
    QTest::newRow("result, keep") << "sample21.dos3" << false << true << false;
    QTest::newRow("uncertainty file, keep") << "sample21.sd3" << false << true << false;
    QTest::newRow("total's uncertainty file, keep") << "sample21.sdt3" << false << true << false;
    QTest::newRow("run record, keep") << "sample21.run.json" << false << true << false;
  }

  void replacingAnEarlierResultIsAsked() {
    QFETCH(QString, present);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, started);
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Command5->click();
    if (!present.isEmpty()) w.writeFile(present, "earlier");
    w.questions.answer = answer;
    w.messages.clear();
    w.form4.Command3->click();
    QCOMPARE(w.questions.asked.size(), size_t(asked ? 1 : 0));
    if (asked) QVERIFY2(w.questions.asked[0].contains(present), qPrintable(w.questions.asked[0]));
    QCOMPARE(w.launcher.starts, started ? 1 : 0);
    // A started run hides the window; a kept result leaves it open.
    QCOMPARE(w.form4.isVisible(), !started);
    // Kept: nothing else happens, the operator can rename and confirm again.
    QCOMPARE(w.messages.messages.size(), size_t(started ? 1 : 0));
    // The earlier file, or the spectrum when none was written, still has its content after the
    // start step.
    QCOMPARE(fileBytes(w.path(present.isEmpty() ? "sample21.csv" : present)).isEmpty(), false);
  }

  void replacingAskNamesEveryMemberOfTheSet() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Command5->click();
    // Three members are present. The single question lists each of them, and not the absent .sdt3.
    for (const char* name : {"sample21.dos3", "sample21.sd3", "sample21.run.json"}) w.writeFile(name, "x");
    w.form4.Command3->click();
    QCOMPARE(w.questions.asked.size(), size_t(1));
    for (const char* name : {"sample21.dos3", "sample21.sd3", "sample21.run.json"})
      QVERIFY2(w.questions.asked[0].contains(name), name);
    QVERIFY(!w.questions.asked[0].contains("sample21.sdt3"));
  }

  void longTimeNoticeFollowsTheMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("earlierRecord");  // an earlier run's record; empty: none
    QTest::addColumn<QStringList>("says");
    // An earlier run's record supplies the measured speed. 1e8 histories at 1e6 per second is 100
    // seconds, shown rounded as about 2 minutes. A record from exact mode, or from another phantom
    // code, is not used.
    const QByteArray parallel = R"({"record_version":2,"mode":"parallel","estimator":"track-length",)"
                                R"("histories_per_second":1e6,"finish":"2026-12-01T00:00:00Z",)"
                                R"("options":{"reference":"quadrature","primary":"auto"},)"
                                R"("conditions":{"phantom_code":1},"histories":{"requested":1e8,"run":1e8}})";
    QByteArray otherPhantom = parallel;
    otherPhantom.replace(R"("phantom_code":1)", R"("phantom_code":3)");
    const QByteArray exact = R"({"record_version":2,"mode":"exact","estimator":"analog",)"
                             R"("histories_per_second":3e4,"histories":{"requested":1e8,"run":1e8}})";
    QTest::newRow("exact, as designed") << "exact" << parallel
                                        << QStringList{"*** シミュレーションには長時間を要します ***"};
    QTest::newRow("fast, measured speed")
        << "fast count" << parallel << QStringList{"1.000E+08", "約 2 分", "earlier.run.json"};
    QTest::newRow("fast, only an exact run measured") << "fast count" << exact << QStringList{"まだありません"};
    QTest::newRow("fast, only another phantom measured") << "fast count" << otherPhantom
                                                         << QStringList{"まだありません"};
    QTest::newRow("fast target, nothing measured")
        << "fast target" << QByteArray() << QStringList{"目標不確かさ 1 %", "まだありません"};
  }

  void longTimeNoticeFollowsTheMode() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, earlierRecord);
    QFETCH(QStringList, says);
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    if (!earlierRecord.isEmpty()) w.writeFile("earlier.run.json", earlierRecord);
    toGraphs(w);
    choose(w.form4, mode, "1");
    w.form4.Command5->click();
    // The notice comes at "OK", as one message with no icon. Exact mode's notice is compared
    // whole; the others by their parts.
    QCOMPARE(w.messages.messages.size(), size_t(1));
    const QString text = w.messages.messages[0].text;
    if (mode == "exact") QCOMPARE(text, says[0]);
    for (const QString& part : says) QVERIFY2(text.contains(part), qPrintable(part + " not in: " + text));
    QCOMPARE(w.messages.messages[0].icon, MessageIcon::None);
  }

  // A run of the same name still running: the start is refused before any
  // console opens, so the running run's transcript stays whole; once it has
  // ended, the start goes ahead.
  void secondStartWhileTheNameIsRunningLeavesItsTranscript() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    w.form4.Command5->click();
    const QByteArray transcript = "Parallel mode: seed 1, 2 threads\n   42.0 %";
    w.writeFile("sample21.log", transcript);
    std::string problem;
    // While the lock on sample21.dos3 is held, the start is refused before any launch, the message
    // names the holding process, and the log stays byte for byte as written.
    auto running = ResultLock::acquire(w.work.path().toStdString(), "sample21.dos3", problem);
    QVERIFY2(running, problem.c_str());
    w.messages.clear();
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 0);
    QCOMPARE(w.messages.messages.size(), size_t(1));
    const QString text = w.messages.messages[0].text;
    QVERIFY2(text.contains(QString::fromUtf8("結果 sample21.dos3 はまだ計算中です（プロセス ")), qPrintable(text));
    QCOMPARE(fileBytes(w.path("sample21.log")), transcript);
    // Releasing the lock lets the same start go ahead.
    running.reset();
    w.form4.Command3->click();
    QCOMPARE(w.launcher.starts, 1);
  }

  void runModeControlsKeepOutOfTheDesignedLayout() {
    Windows w;
    QVERIFY(w.copyIn(QFINDTESTDATA("../core/testdata/sample21.csv"), "sample21.csv"));
    toGraphs(w);
    // The two added rows must lie inside the window and overlap no other direct child.
    const std::vector<QRect> added = {w.form4.ModeRow->geometry(), w.form4.StopRow->geometry()};
    for (const QRect& area : added) {
      QVERIFY(w.form4.rect().contains(area));
      for (QObject* child : w.form4.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == w.form4.ModeRow || widget == w.form4.StopRow) continue;
        QVERIFY2(!widget->geometry().intersects(area), qPrintable(widget->metaObject()->className()));
      }
    }
    // Every designed pixel is what it would be without the new controls.
    const QImage with = w.form4.grab().toImage();
    w.form4.ModeRow->hide();
    w.form4.StopRow->hide();
    const QImage without = w.form4.grab().toImage();
    QCOMPARE(withoutAreas(with, added), withoutAreas(without, added));
  }
};

// QTEST_MAIN makes the QApplication the widgets need and runs each private slot as a test, with
// init before each one.
QTEST_MAIN(Form4Test)
#include "form4_test.moc"
