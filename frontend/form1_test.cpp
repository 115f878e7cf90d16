#include <QSignalSpy>
#include <QTest>

#include "window_test_support.h"

using namespace veltaro;

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void opensAsDesigned() {
    Windows w;
    QCOMPARE(w.form1.windowTitle(), QString("Veltaro"));
    QCOMPARE(w.form1.size(), QSize(835, 473));
    QVERIFY(!w.form1.windowIcon().isNull());
    QCOMPARE(w.shared.Pi, 3.14159);
    QCOMPARE(w.form1.focusWidget(), w.form1.Command1);
    QCOMPARE(w.form1.Command1->text(), QString("新規計算"));
    QCOMPARE(w.form1.Command3->text(), QString("結果表示"));
    QCOMPARE(w.form1.Command2->text(), QString("終了"));
    QCOMPARE(w.form1.Command2->toolTip(), QString(" bye bye "));
    QCOMPARE(w.form1.Picture8->toolTip(), QString("    woo  "));
    QCOMPARE(w.form1.Label1->text(), QString("Ｘ線CT撮影時の被写体内線量分布計算"));
    QCOMPARE(w.form1.Command1->geometry(), QRect(440, 400, 121, 41));
    QCOMPARE(w.form1.Picture1->geometry(), QRect(56, 176, 265, 209));
    // Without a results viewer there is nothing to show.
    QVERIFY(!w.form1.Command3->isEnabled());
  }

  void labelsAreNotClipped() {
    Windows w;
    for (QLabel* label : w.form1.findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
      QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->text()));
    }
  }

  void showResultsResetsTheViewerEachTime() {
    Windows w;
    QWidget viewer;
    int resets = 0;
    w.form1.setViewer(&viewer, [&resets] { ++resets; });
    QVERIFY(w.form1.Command3->isEnabled());
    w.form1.show();
    w.form1.Command3->click();
    QCOMPARE(resets, 1);
    QVERIFY(viewer.isVisible());
    QVERIFY(!w.form1.isVisible());
    viewer.hide();
    w.form1.show();
    w.form1.Command3->click();
    QCOMPARE(resets, 2);
  }

  void exitDeletesTheConditionsFileOnly() {
    Windows w;
    w.writeFile("joken.dat", " 1 \r\n");
    w.writeFile("run.dos3", "result");
    w.writeFile("s.csv", "spectrum");
    QSignalSpy exiting(&w.form1, &Form1::exiting);
    w.form1.Command2->click();
    QCOMPARE(exiting.count(), 1);
    QVERIFY(!QFile::exists(w.joken()));
    QVERIFY(QFile::exists(w.path("run.dos3")));
    QVERIFY(QFile::exists(w.path("s.csv")));
    // Without the file the exit goes on just the same, silently.
    w.form1.Command2->click();
    QCOMPARE(exiting.count(), 2);
    QVERIFY(w.messages.messages.empty());
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
