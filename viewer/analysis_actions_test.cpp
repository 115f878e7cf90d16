// The viewer's additions for analysing a run: the uncertainty maps, the run
// record in the conditions panel, the report and the comparison.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>

#include "compare_window.h"
#include "form2.h"
#include "form2_driver.h"
#include "header_panel.h"
#include "message_sink.h"
#include "readout.h"
#include "report_preview.h"
#include "result_file_fixture.h"
#include "shared_values.h"
#include "uncertainty_maps.h"

namespace {

double dose(int kind, int column, int, int row) { return kind == 1 ? 0.5 - 0.001 * column : 0.1 + 0.0001 * row; }
// The primary sigma repeats every five columns, from 0.002 up to 0.010. So columns 1 and 2 give
// 0.004 and 0.006, which the unbounded check relies on; the other kind is 0.001 throughout.
double sigma(int kind, int column, int, int) { return kind == 1 ? 0.002 * (1 + column % 5) : 0.001; }
// The total sigma varies with column mod 7 and row mod 3, staying between 0.0040 and 0.0048.
double totalSigma(int column, int, int row) { return 0.0001 * (40 + column % 7 + row % 3); }

// Each test gets a fresh directory holding two results with the same doses. "plain" has doses
// only; "noisy" adds a per-kind sigma, a total sigma and a run record naming all three files with
// their contents.
class AnalysisActions : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = directory.path().toStdString();
    result = resultFileText(adultHeader(), dose);
    writeTextFile(dir / "plain.dos3", result);
    const std::string sd = resultFileText(adultHeader(), sigma);
    const std::string sdTotal = totalUncertaintyText(adultHeader(), totalSigma);
    writeTextFile(dir / "noisy.dos3", result);
    writeTextFile(dir / "noisy.sd3", sd);
    writeTextFile(dir / "noisy.sdt3", sdTotal);
    // The record asks for 1e6 histories but ran 999424, and it took 31.24 s. The conditions-panel
    // test expects these as 1.0E+06 and 31.2 s.
    writeTextFile(dir / "noisy.run.json",
                  setRecordText({{"result", "noisy.dos3", result}, {"sd", "noisy.sd3", sd},
                                 {"sd_total", "noisy.sdt3", sdTotal}},
                                R"("mode":"parallel","seed":7,"estimator":"track-length",)"
                                R"("histories":{"requested":1e6,"run":999424},"wall_seconds":31.24,)"));
    // The phantom map the region table is computed from, as in a working directory.
    std::filesystem::copy_file(std::filesystem::path(VELTARO_WORK_DIR) / "Chest-Adult.dat", dir / "Chest-Adult.dat");
    // The form is built on the fixture's shared values, message sink and directory. resetForShow
    // brings it to the state a shown window starts from.
    form = std::make_unique<Form2>(shared, messages, directory.path());
    form->resetForShow();
  }
  // The radio buttons are found by object name, and the result is null when no child has that
  // name.
  QRadioButton* button(const char* name) const { return form->findChild<QRadioButton*>(name); }

  QTemporaryDir directory;
  std::string result;
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  std::unique_ptr<Form2> form;
};

TEST_F(AnalysisActions, UncertaintyMapsOnlyWithSigmaAndTheirCellsAreSdOverDose) {
  ASSERT_TRUE(form->loadFile("plain.dos3"));
  // plain.dos3 has no sigma file, so the uncertainty choice stays hidden and a direct request
  // leaves the maps on doses.
  EXPECT_FALSE(button("UncertaintyMaps")->isVisibleTo(form.get()));
  form->showMaps(Form2::MapKind::RelativeUncertainty);  // refused without sigma
  EXPECT_EQ(form->mapKind(), Form2::MapKind::Dose);

  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  ASSERT_TRUE(button("UncertaintyMaps")->isVisibleTo(form.get()));
  EXPECT_TRUE(button("DoseMaps")->isChecked());
  button("UncertaintyMaps")->click();
  EXPECT_EQ(form->mapKind(), Form2::MapKind::RelativeUncertainty);
  const auto scales = form->uncertaintyScales();
  const Form2Layout& c = form->controls();
  const struct {
    int kind;
    veltaro::Picture* picture;
    int column, row;
  } cells[] = {{1, c.primaryMap, 53, 20}, {2, c.scatteredMap, 10, 80}, {0, c.totalMap, 3, 3}, {1, c.primaryMap, 1, 1}};
  for (const auto& cell : cells) {
    // The doses and sigmas are passed through fortranE93 so the expected figures carry the same
    // rounding as the values the form read from the written files.
    const double d = std::stod(fortranE93(dose(cell.kind == 0 ? 1 : cell.kind, cell.column, 1, cell.row))) +
                     (cell.kind == 0 ? std::stod(fortranE93(dose(2, cell.column, 1, cell.row))) : 0.0);
    const double s = cell.kind == 0 ? std::stod(fortranE93(totalSigma(cell.column, 1, cell.row)))
                                    : std::stod(fortranE93(sigma(cell.kind, cell.column, 1, cell.row)));
    const MapPoint p = mirroredPixels({cell.column, cell.row})[0];
    const QPoint pixel = cell.picture->toPixel(p.x, p.y);
    // For example, the primary cell at column 53, row 20 has sd 0.002 × (1 + 3) = 0.008 and dose
    // 0.447, so its colour is that of 1.79 % on the primary scale.
    EXPECT_EQ(cell.picture->image().pixel(pixel), uncertaintyColour(100.0 * s / d, scales[std::size_t(cell.kind)]))
        << cell.kind << " " << cell.column << " " << cell.row;
  }
  // While the uncertainty maps show, the caption reads "primary: relative 1σ"; on the doses it
  // goes back to the designed "Primary dose".
  EXPECT_EQ(form->findChild<QLabel*>("Label13")->text(), QStringLiteral("一次線：相対 1σ"));
  // Another slab keeps the uncertainty maps; back to the doses as designed.
  form->selectSlab(4);
  EXPECT_EQ(form->mapKind(), Form2::MapKind::RelativeUncertainty);
  button("DoseMaps")->click();
  EXPECT_EQ(form->findChild<QLabel*>("Label13")->text(), QStringLiteral("Primary dose"));
  // Reset forgets the switch with the result.
  button("UncertaintyMaps")->click();
  // Command1 is the reset button. After a reset there is no result with sigma, so the maps return
  // to doses and the choice is hidden again.
  form->findChild<QPushButton*>("Command1")->click();
  EXPECT_EQ(form->mapKind(), Form2::MapKind::Dose);
  EXPECT_FALSE(button("UncertaintyMaps")->isVisibleTo(form.get()));
}

TEST_F(AnalysisActions, ConditionsPanelShowsTheRecordOnlyWhenItBelongs) {
  ASSERT_TRUE(form->loadFile("plain.dos3"));
  // Only a result whose record names it has a record; plain.dos3 has none.
  EXPECT_FALSE(form->runRecord().has_value());
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  ASSERT_TRUE(form->runRecord().has_value());
  const auto lines = headerPanelRecordLines(*form->runRecord());
  // These say "fast (parallel), track-length estimate", seed 7, the histories actually run rounded
  // to two figures, and the time to one decimal.
  const QString expected[] = {"    計算方式 = 高速（並列）、トラック長推定", "    乱数シード = 7",
                              "    実行ヒストリー = 1.0E+06", "    計算時間 = 31.2 秒"};
  for (std::size_t n = 0; n < lines.size(); ++n) EXPECT_EQ(lines[n], expected[n]);
  // An exact run with analog estimation and no seed or time yields "conventional (interactive),
  // analog estimate", "none (conventional)" for the seed and "not recorded" for the time.
  RecordContent exact;
  exact.mode = "exact";
  exact.estimator = "analog";
  EXPECT_EQ(headerPanelRecordLines(exact)[0], QStringLiteral("    計算方式 = 従来（対話式）、アナログ推定"));
  EXPECT_EQ(headerPanelRecordLines(exact)[1], QStringLiteral("    乱数シード = なし（従来方式）"));
  EXPECT_EQ(headerPanelRecordLines(exact)[3], QStringLiteral("    計算時間 = 記録なし"));
}

// The record's lines stand in a strip below the designed window, whole and
// legible, with how the reference and the primary were found; the panel
// keeps the designed lines.
TEST_F(AnalysisActions, RecordStripHoldsTheRecordWholeBelowTheWindow) {
  ASSERT_TRUE(form->loadFile("plain.dos3"));
  EXPECT_TRUE(form->recordStripText().isEmpty());
  // The height is taken before a record is loaded, so it is the designed height that the strip
  // must start at.
  const int designedHeight = form->height();
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  const QString text = form->recordStripText();
  // The strip holds every panel line with its indentation trimmed, plus the provenance line.
  for (const QString& line : headerPanelRecordLines(*form->runRecord())) EXPECT_TRUE(text.contains(line.trimmed()));
  EXPECT_TRUE(text.contains(QStringLiteral("空気カーマ基準 = 集計、一次線 = サンプリング"))) << text.toStdString();
  // The header panel keeps its nine designed lines; the record goes only into the strip.
  EXPECT_EQ(form->headerPanelText().size(), 9);
  const auto* strip = form->findChild<QLabel*>(QStringLiteral("RecordStrip"));
  ASSERT_TRUE(strip);
  EXPECT_GE(QFontInfo(strip->font()).pixelSize(), kHeaderPanelSmallestPixels);
  EXPECT_EQ(strip->geometry().top(), designedHeight);
  // The strip must be tall enough for its word-wrapped text, and the window must grow to contain
  // its bottom edge.
  EXPECT_GE(strip->height(), strip->heightForWidth(strip->width()));
  EXPECT_GE(form->height(), strip->geometry().bottom() + 1);
  // A header alone (a click on another name) has no record to show.
  ASSERT_TRUE(form->selectFile("plain.dos3"));
  EXPECT_TRUE(form->recordStripText().isEmpty());
}

TEST(HeaderPanelProvenance, NamesHowTheReferenceAndThePrimaryWereFound) {
  const struct {
    const char* mode;
    const char* reference;
    const char* primary;
    const char* line;
  } cases[] = {
      {"parallel", "quadrature", "quadrature", "    空気カーマ基準 = 計算（求積）、一次線 = 計算（求積）"},
      {"parallel", "tally", "histories", "    空気カーマ基準 = 集計、一次線 = サンプリング"},
      // A parallel record names only a computed part.
      {"parallel", "", "", "    空気カーマ基準 = 集計、一次線 = サンプリング"},
      {"parallel", "quadrature", "", "    空気カーマ基準 = 計算（求積）、一次線 = サンプリング"},
      {"exact", "", "", "    空気カーマ基準 = 集計、一次線 = サンプリング"},
      {"", "", "", "    空気カーマ基準 = 記録なし、一次線 = 記録なし"},
  };
  for (const auto& c : cases) {
    RecordContent record;
    record.mode = c.mode;
    record.reference = c.reference;
    record.primaryMethod = c.primary;
    EXPECT_EQ(headerPanelProvenanceLine(record), QString::fromUtf8(c.line)) << c.mode << c.reference << c.primary;
  }
}

// A computed primary whose record states a bound is shown at that bound:
// one figure at every cell the record bounds (not its cells' own stated
// errors, which vary), nothing below 1 % of the largest primary dose; a
// record without a bound leaves the cells' own errors.
TEST_F(AnalysisActions, ComputedPrimaryShowsItsStatedBound) {
  const std::filesystem::path dir = directory.path().toStdString();
  // Primary dose falling to next to nothing at the far side (columns 150 on).
  const auto primary = [](int kind, int column, int slab, int row) {
    // From column 150 onward the primary is 0.001, below 1 % of the largest primary dose (0.499 at
    // column 1). So column 160 shows no bound and gets the unknown colour.
    return kind == 1 ? (column < 150 ? 0.5 - 0.001 * column : 0.001) : dose(kind, column, slab, row);
  };
  const std::string computed = resultFileText(adultHeader(), primary);
  const std::string sd = resultFileText(adultHeader(), sigma);
  const std::string sdTotal = totalUncertaintyText(adultHeader(), totalSigma);
  // The same data is written twice, once with a relative_error_bound in the record and once
  // without, so the two displays can be told apart.
  for (const bool stated : {true, false}) {
    SCOPED_TRACE(stated ? "bound stated" : "no bound in the record");
    const std::string name = stated ? "bounded" : "unbounded";
    writeTextFile(dir / (name + ".dos3"), computed);
    writeTextFile(dir / (name + ".sd3"), sd);
    writeTextFile(dir / (name + ".sdt3"), sdTotal);
    writeTextFile(
        dir / (name + ".run.json"),
        setRecordText(
            {{"result", name + ".dos3", computed}, {"sd", name + ".sd3", sd}, {"sd_total", name + ".sdt3", sdTotal}},
            std::string(R"("mode":"parallel","seed":7,"reference":"quadrature",)") +
                (stated ? R"("primary":{"method":"quadrature","relative_error_bound":0.0213},)"
                        : R"("primary":{"method":"quadrature"},)")));
    // The form is reset so that the second pass does not start from what the first one loaded.
    form->resetForShow();
    ASSERT_TRUE(form->loadFile(QString::fromStdString(name + ".dos3")));
    EXPECT_EQ(form->primaryBound().has_value(), stated);
    Form2Driver driver(*form);
    QLabel* primaryLabel = form->findChild<QLabel*>(QStringLiteral("Uncertainty1"));
    QStringList readouts;
    // Readouts are taken at columns 1, 2 and 53, inside the bound, and at 160, below the
    // threshold, all on row 20.
    for (const int column : {1, 2, 53, 160}) {
      driver.moveOver(&Form2Layout::primaryMap, -column, 20);
      readouts << primaryLabel->text();
    }
    if (stated) {
      // A bound of 0.0213 shows as "≤2.13 % (computed)" at every bounded cell and as nothing at
      // column 160.
      EXPECT_EQ(readouts, QStringList({"≤2.13 %（計算）", "≤2.13 %（計算）", "≤2.13 %（計算）", ""}));
    } else {
      // Without a bound, columns 1 and 2 show their own relative errors from sd 0.004 and 0.006,
      // which differ.
      EXPECT_NE(readouts[0], readouts[1]);  // the cells' own errors, 1 and 2 columns in
      EXPECT_TRUE(readouts[0].endsWith(QStringLiteral("（相対）")));
    }
    button("UncertaintyMaps")->click();
    const auto colourAt = [&](int column) {
      const MapPoint p = mirroredPixels({column, 20})[0];
      return form->controls().primaryMap->image().pixel(form->controls().primaryMap->toPixel(p.x, p.y));
    };
    if (stated) {
      EXPECT_EQ(colourAt(1), colourAt(2));
      const double at1 = form->doseCube().at(1, 1, 1, 20);
      // The bound relative to the cell's own dose is 2.13 % whatever that dose is, so bounded
      // cells share one colour.
      EXPECT_EQ(colourAt(1),
                uncertaintyColour(relativeUncertaintyPercent(at1, 0.0213 * at1), form->uncertaintyScales()[1]));
      EXPECT_EQ(colourAt(160), kUnknownUncertaintyColour);
      EXPECT_EQ(form->findChild<QLabel*>("Label13")->text(), QStringLiteral("一次線：誤差 ≤ 2.13 %"));
    } else {
      EXPECT_NE(colourAt(1), colourAt(2));
    }
  }
}

TEST_F(AnalysisActions, CompareWithItselfIsExactlyOneEverywhere) {
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  ASSERT_TRUE(form->compareWith(directory.filePath("noisy.dos3")));
  const CompareWindow& window = *form->compareWindow();
  // Comparing a file with itself is recognised as the same file, so every ratio is exactly 1.0
  // rather than merely near it.
  EXPECT_EQ(window.pairing(), RunPairing::SameFile);
  for (const auto& ratio : window.regionRatios()) {
    ASSERT_TRUE(ratio.has_value());
    EXPECT_EQ(ratio->value, 1.0);
  }
  // Every cell white (ratio 1, no grey of the noise test), but where the
  // phantom's grey outline lies over it.
  const QImage map = window.axialRatioMap()->image();
  int white = 0;
  for (int column = 1; column <= DoseCube::columns; ++column)
    for (int row = 1; row <= DoseCube::rows; ++row) {
      const MapPoint p = mirroredPixels({column, row})[0];
      const QRgb pixel = map.pixel(window.axialRatioMap()->toPixel(p.x, p.y));
      // A cell is white, or it is the 128 grey of the phantom outline drawn over it; no noise grey
      // appears.
      EXPECT_TRUE(pixel == qRgb(255, 255, 255) || pixel == qRgb(128, 128, 128)) << column << " " << row;
      white += pixel == qRgb(255, 255, 255);
    }
  // More than nine tenths of the cells must stay white, so the outline cannot account for most of
  // the map.
  EXPECT_GT(white, DoseCube::columns * DoseCube::rows * 9 / 10);
  EXPECT_EQ(window.regionTable()->item(0, 3)->text().left(5), QStringLiteral("1.000"));
  // A file that is not a result is refused with a message.
  const std::size_t before = messages.messages.size();
  // A missing file is refused with exactly one message added to the sink.
  EXPECT_FALSE(form->compareWith(directory.filePath("missing.dos3")));
  EXPECT_EQ(messages.messages.size(), before + 1);
}

// The comparison window's button makes the comparison report of the two
// runs; without a program for PDF files the answer is the same as for a
// single run's report: where its files are, and its first page.
TEST_F(AnalysisActions, ComparisonReportFromTheCompareWindow) {
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  ASSERT_TRUE(form->compareWith(directory.filePath("plain.dos3")));
  form->setReportProgram(QStringLiteral(REPORT_PATH));
  QUrl opened;
  // The opener records the URL and reports success, standing in for a program that opens PDF
  // files.
  form->setUrlOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  // The spy catches reportFinished, and each wait below allows up to 120 s for the report tool.
  QSignalSpy finished(form.get(), &Form2::reportFinished);
  QPushButton* button = form->compareWindow()->reportButton();
  ASSERT_TRUE(button);
  button->click();
  // The button is disabled while a report runs and enabled again once it finishes.
  EXPECT_FALSE(button->isEnabled()) << "one report at a time";
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_TRUE(button->isEnabled());
  // The output names are built as loaded-vs-other-report, with noisy as the loaded run and plain
  // as the other.
  EXPECT_EQ(opened, QUrl::fromLocalFile(directory.filePath("noisy-vs-plain-report.pdf")));
  EXPECT_TRUE(QFileInfo::exists(directory.filePath("noisy-vs-plain-report-compare.csv")));
  EXPECT_TRUE(messages.messages.empty());

  // When the opener fails, a single message lists the PDF, the comparison CSV and the PNG, and the
  // preview shows the picture.
  form->setUrlOpener([](const QUrl&) { return false; });
  button->click();
  ASSERT_TRUE(finished.wait(120000));
  ASSERT_EQ(messages.messages.size(), std::size_t(1));
  const QString told = messages.messages.back().text;
  for (const char* file :
       {"noisy-vs-plain-report.pdf", "noisy-vs-plain-report-compare.csv", "noisy-vs-plain-report.png"})
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(directory.filePath(file))))
        << file << ": " << told.toStdString();
  ASSERT_TRUE(form->reportPreview());
  EXPECT_TRUE(form->reportPreview()->isVisible());
  EXPECT_TRUE(form->reportPreview()->windowTitle().contains("noisy-vs-plain-report.png"));
}

TEST(ReportPreview, FirstPageIsTheTopPageOfThePicture) {
  const struct {
    QSize pages, first;
  } cases[] = {
      {{1600, 2262}, {1600, 1131}}, {{1600, 3393}, {1600, 1131}}, {{1600, 900}, {1600, 900}}, {{0, 0}, {0, 0}}};
  for (const auto& c : cases) {
    QImage pages(c.pages, QImage::Format_RGB32);
    // A null image is left unfilled.
    if (!pages.isNull()) pages.fill(Qt::white);
    EXPECT_EQ(ReportPreview::firstPage(pages).size(), c.first) << c.pages.height();
  }
}

TEST_F(AnalysisActions, ReportActionRunsTheToolAndOpensItsPdf) {
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  ASSERT_TRUE(form->findChild<QPushButton*>("ReportButton")->isVisibleTo(form.get()));
  QUrl opened;
  form->setReportProgram(QStringLiteral(REPORT_PATH));
  form->setUrlOpener([&](const QUrl& url) {
    opened = url;
    return true;
  });
  QSignalSpy finished(form.get(), &Form2::reportFinished);
  form->findChild<QPushButton*>("ReportButton")->click();
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_EQ(opened, QUrl::fromLocalFile(directory.filePath("noisy-report.pdf")));
  EXPECT_TRUE(QFileInfo::exists(directory.filePath("noisy-report.pdf")));
  // When the PDF opens, no message is added.
  EXPECT_TRUE(messages.messages.empty()) << "the opened PDF is the answer";

  // No program for PDF files: the operator is told where the report and its
  // region table are.
  form->setUrlOpener([](const QUrl&) { return false; });
  // makeReport is called directly, bypassing the button.
  form->makeReport();
  ASSERT_TRUE(finished.wait(120000));
  ASSERT_EQ(messages.messages.size(), std::size_t(1));
  const QString told = messages.messages.back().text;
  EXPECT_TRUE(told.contains(QString::fromUtf8("PDF を開くプログラムが見つかりません"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QDir::toNativeSeparators(directory.filePath("noisy-report.pdf")))) << told.toStdString();
  EXPECT_TRUE(told.contains(QDir::toNativeSeparators(directory.filePath("noisy-report-regions.csv"))))
      << told.toStdString();
  // ... and sees the first page beside the message.
  ASSERT_TRUE(form->reportPreview());
  EXPECT_TRUE(form->reportPreview()->isVisible());
  const QPixmap page = form->reportPreview()->pixmap();
  // The preview is scaled to 800 px wide at the A4 landscape ratio, 800 × 210/297 ≈ 566 tall.
  EXPECT_EQ(page.width(), 800);
  EXPECT_NEAR(double(page.height()) / page.width(), 210.0 / 297.0, 0.01) << "one A4 landscape page, not all";
  // The messages are cleared so the missing-tool check counts only its own message.
  messages.messages.clear();

  // A tool that is not there: a message, nothing opened.
  opened.clear();
  form->setReportProgram(directory.filePath("no-such-tool"));
  // The count is taken before the call so that a finish signalled during makeReport itself is
  // seen, as well as one that arrives while waiting.
  const auto before = finished.count();
  form->makeReport();
  ASSERT_TRUE(finished.count() > before || finished.wait(20000));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(messages.messages.empty());
}

}  // namespace
