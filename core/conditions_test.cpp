#include "conditions.h"

#include <QTest>

using namespace veltaro;

class ConditionsTest : public QObject {
  Q_OBJECT

 private slots:
  void validation_data() {
    QTest::addColumn<QString>("axial");
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<QString>("lung");
    QTest::addColumn<bool>("passes");
    QTest::newRow("defaults") << "5"
                              << "40"
                              << "0.25" << true;
    QTest::newRow("rotation just below 10") << "5"
                                            << "9.99"
                                            << "0.25" << false;
    QTest::newRow("rotation exactly 10") << "5"
                                         << "10"
                                         << "0.25" << true;
    QTest::newRow("rotation with unit") << "5"
                                        << "10cm"
                                        << "0.25" << true;
    QTest::newRow("axial below 1") << "0.5"
                                   << "40"
                                   << "0.25" << false;
    QTest::newRow("axial exactly 1") << "1"
                                     << "40"
                                     << "0.25" << true;
    QTest::newRow("axial with blank before") << " 5"
                                             << "40"
                                             << "0.25" << true;
    QTest::newRow("axial negative") << "-5"
                                    << "40"
                                    << "0.25" << false;
    QTest::newRow("lung zero") << "5"
                               << "40"
                               << "0" << false;
    QTest::newRow("lung small") << "5"
                                << "40"
                                << "0.001" << true;
    QTest::newRow("lung text") << "5"
                               << "40"
                               << "abc" << false;
    QTest::newRow("lung empty") << "5"
                                << "40"
                                << "" << false;
    QTest::newRow("width too large for a double") << "5"
                                                  << "1e400"
                                                  << "0.25" << false;
  }

  void validation() {
    QFETCH(QString, axial);
    QFETCH(QString, rotation);
    QFETCH(QString, lung);
    QFETCH(bool, passes);
    ConditionsEntries entries;
    entries.beamWidthAxial = axial.toStdString();
    entries.beamWidthRotation = rotation.toStdString();
    entries.lungDensity = lung.toStdString();
    entries.resultName = "r";
    TakenConditions taken;
    QCOMPARE(takeConditions(entries, taken), passes ? EntriesProblem::None : EntriesProblem::InputError);
  }

  void unvalidatedEntriesAreTakenAsNumbers() {
    ConditionsEntries entries;
    entries.focusDistance = "abc";
    entries.historyCount = "";
    entries.beamWidthRotation = "10cm";
    entries.lungDensity = "0.3";
    entries.resultName = "r";
    TakenConditions taken;
    QCOMPARE(takeConditions(entries, taken), EntriesProblem::None);
    QCOMPARE(taken.focusDistance, 0.0);
    QCOMPARE(taken.historyCount, 0.0);
    QCOMPARE(taken.beamWidthRotation, 10.0);
    QCOMPARE(taken.beamWidthAxial, 5.0);
    QCOMPARE(taken.lungDensity, 0.3);
    QCOMPARE(taken.resultName, std::string("r.dos3"));
  }

  void hugeHistoryCountIsAnInputError() {
    ConditionsEntries entries;
    entries.historyCount = "1e999";
    TakenConditions taken;
    QCOMPARE(takeConditions(entries, taken), EntriesProblem::InputError);
  }

  void resultNameMustFitTheEngineField_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("problem");
    QTest::newRow("25 bytes") << QString(25, 'a') << int(EntriesProblem::None);
    QTest::newRow("26 bytes") << QString(26, 'a') << int(EntriesProblem::ResultNameTooLong);
    // Eight Japanese characters are 24 bytes in UTF-8, nine are 27.
    QTest::newRow("8 Japanese characters") << QString::fromUtf8("胸部線量分布計算") << int(EntriesProblem::None);
    QTest::newRow("9 Japanese characters")
        << QString::fromUtf8("胸部線量分布計算結") << int(EntriesProblem::ResultNameTooLong);
    QTest::newRow("slash") << "../result" << int(EntriesProblem::ResultNameHasFolder);
    QTest::newRow("backslash") << "sub\\result" << int(EntriesProblem::ResultNameHasFolder);
    // Nothing typed would make the hidden file ".dos3", which no list shows.
    QTest::newRow("empty") << "" << int(EntriesProblem::ResultNameEmpty);
    QTest::newRow("blanks") << "   " << int(EntriesProblem::ResultNameEmpty);
  }

  void resultNameMustFitTheEngineField() {
    QFETCH(QString, name);
    QFETCH(int, problem);
    ConditionsEntries entries;
    entries.resultName = name.toStdString();
    TakenConditions taken;
    QCOMPARE(int(takeConditions(entries, taken)), problem);
    if (problem == int(EntriesProblem::None)) QCOMPARE(taken.resultName, name.toStdString() + ".dos3");
  }

  void resultNameDropsTheLastFourCharacters() {
    QCOMPARE(resultNameFor("sample21.csv"), std::string("sample21"));
    QCOMPARE(resultNameFor("A.CSV"), std::string("A"));
    QCOMPARE(resultNameFor(".csv"), std::string());
  }
};

QTEST_APPLESS_MAIN(ConditionsTest)
#include "conditions_test.moc"
