#include "uncertainty.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "form2.h"
#include "form2_driver.h"
#include "message_sink.h"
#include "result_file_fixture.h"
#include "shared_values.h"
#include "viewer_texts.h"

namespace {

TEST(Uncertainty, FileNameAndRelativeText) {
  EXPECT_EQ(uncertaintyPath("/w/adult.dos3"), "/w/adult.sd3");
  EXPECT_EQ(uncertaintyPath("adult"), "adult.sd3");
  EXPECT_EQ(uncertaintyPath("/w/a.dos3.old"), "/w/a.dos3.old.sd3");
  EXPECT_EQ(besideResult("/w/adult.dos3", ".run.json"), "/w/adult.run.json");
  EXPECT_EQ(besideResult("/w/.dos3", ".sd3"), "/w/.dos3.sd3");
  const struct {
    double value, sd;
    const char* text;
  } cases[] = {{0.5, 0.006, "±1.2 %（相対）"},
               {0.5, 0.0, "±0.0 %（相対）"},
               {0.01, 0.0125, "±125.0 %（相対）"},
               {0.0, 0.001, ""},
               {0.3, std::nan(""), ""}};
  for (const auto& c : cases)
    EXPECT_EQ(viewer_texts::relativeUncertainty(c.value, c.sd), QString::fromUtf8(c.text)) << c.value << " " << c.sd;
}

double dose(int kind, int column, int, int row) { return kind == 1 ? 0.5 - 0.001 * column : 0.1 + 0.0001 * row; }
double sigma(int kind, int column, int, int) { return kind == 1 ? 0.002 * (1 + column % 5) : 0.001; }
double totalSigma(int column, int, int row) { return 0.0001 * (40 + column % 7 + row % 3); }

// A parallel run's whole set, as the engine writes it: result, both
// uncertainties and the record naming their digests.
void writeSet(const std::filesystem::path& dir, const std::string& name, const std::string& result,
              const std::string& sd, const std::string& sdTotal) {
  writeTextFile(dir / (name + ".dos3"), result);
  writeTextFile(dir / (name + ".sd3"), sd);
  writeTextFile(dir / (name + ".sdt3"), sdTotal);
  writeTextFile(dir / (name + ".run.json"), setRecordText({{"result", name + ".dos3", result},
                                                           {"sd", name + ".sd3", sd},
                                                           {"sd_total", name + ".sdt3", sdTotal}}));
}

class Form2Uncertainty : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = directory.path().toStdString();
    writeTextFile(dir / "plain.dos3", resultFileText(adultHeader(), dose));
    writeSet(dir, "noisy", resultFileText(adultHeader(), dose), resultFileText(adultHeader(), sigma),
             totalUncertaintyText(adultHeader(), totalSigma));
    ResultHeader other = adultHeader();
    other.historyCount = 2e8;
    writeTextFile(dir / "stranger.dos3", resultFileText(adultHeader(), dose));
    writeTextFile(dir / "stranger.sd3", resultFileText(other, sigma));
    form = std::make_unique<Form2>(shared, messages, directory.path());
    form->resetForShow();
  }
  void TearDown() override { form.reset(); }
  QLabel* label(int n) const { return form->findChild<QLabel*>(QStringLiteral("Uncertainty%1").arg(n)); }
  QImage window() const { return form->grab().toImage(); }

  QTemporaryDir directory;
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  std::unique_ptr<Form2> form;
};

TEST_F(Form2Uncertainty, ReadoutsShowTheRelativeUncertaintyBesideTheirBoxes) {
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  Form2Driver driver(*form);
  driver.moveOver(&Form2Layout::primaryMap, -53, 20);  // column 53, row 20
  const double p = std::stod(fortranE93(dose(1, 53, 1, 20))), s = std::stod(fortranE93(dose(2, 53, 1, 20)));
  const double sp = std::stod(fortranE93(sigma(1, 53, 1, 20))), ss = std::stod(fortranE93(sigma(2, 53, 1, 20)));
  const double st = std::stod(fortranE93(totalSigma(53, 1, 20)));
  EXPECT_EQ(label(1)->text(), viewer_texts::relativeUncertainty(p, sp));
  EXPECT_EQ(label(2)->text(), viewer_texts::relativeUncertainty(s, ss));
  // The total's own sigma (with the covariance of its parts), not the
  // quadrature of the two.
  EXPECT_EQ(label(3)->text(), viewer_texts::relativeUncertainty(p + s, st));
  EXPECT_NE(label(3)->text(), viewer_texts::relativeUncertainty(p + s, std::hypot(sp, ss)));
  EXPECT_EQ(label(1)->text(), QStringLiteral("±1.8 %（相対）"));  // 0.008 / 0.447
  // In the strip below the designed window, at the read-outs' size, each
  // whole; the strip's switch offers the uncertainty maps.
  const QWidget* strip = form->findChild<QWidget*>(QStringLiteral("UncertaintyStrip"));
  ASSERT_TRUE(strip->isVisibleTo(form.get()));
  const QWidget* readout = form->findChild<QWidget*>(QStringLiteral("Text1"));
  EXPECT_GE(strip->geometry().top(), readout->parentWidget()->findChild<QWidget*>("Label25")->geometry().bottom());
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(label(n)->isVisibleTo(form.get()));
    EXPECT_EQ(label(n)->parentWidget(), strip);
    EXPECT_EQ(label(n)->font().pixelSize(), readout->font().pixelSize());
    EXPECT_LE(label(n)->fontMetrics().horizontalAdvance(label(n)->text()), label(n)->width());
  }
  driver.moveOver(&Form2Layout::primaryMap, 170, 0);  // outside the phantom: every read-out empties
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(label(n)->text(), QString());
}

TEST_F(Form2Uncertainty, WithoutAMatchingUncertaintyTheWindowIsUnchanged) {
  ASSERT_TRUE(form->loadFile("plain.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  const QImage plain = window();
  const QSize designed = form->size();
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(label(n)->isVisibleTo(form.get()));

  // A .sd3 of another run is not used.
  ASSERT_TRUE(form->loadFile("stranger.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(label(n)->isVisibleTo(form.get()));
  EXPECT_FALSE(form->notice().isEmpty());

  // With the uncertainty the designed window is unchanged (but for the
  // file list, which marks another name, and the conditions panel, which
  // adds the lines of the run record); the strip below it is added.
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  const QImage noisy = window();
  ASSERT_EQ(plain.width(), noisy.width());
  ASSERT_GT(noisy.height(), designed.height());
  const QRegion fileListAndPanel =
      QRegion(form->findChild<QWidget*>("File1")->geometry()) + form->findChild<QWidget*>("Picture4")->geometry();
  int changed = 0;
  for (int y = 0; y < designed.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != noisy.pixel(x, y) && !fileListAndPanel.contains(QPoint(x, y))) ++changed;
  EXPECT_EQ(changed, 0);
}

// Which companions the window uses, and the one line it shows when it
// leaves one out. Each case is its own directory holding "run.dos3".
TEST(Form2ResultSet, SigmaOnlyFromCompanionsOfTheRunAndANoticeOtherwise) {
  const std::string result = resultFileText(adultHeader(), dose);
  const std::string sd = resultFileText(adultHeader(), sigma);
  const std::string sdTotal = totalUncertaintyText(adultHeader(), totalSigma);
  std::string tampered = sd;
  tampered[skipLines(tampered, 7) + 2] = tampered[skipLines(tampered, 7) + 2] == '1' ? '2' : '1';
  const std::string otherResult = resultFileText(adultHeader(), sigma);
  const std::string full =
      setRecordText({{"result", "run.dos3", result}, {"sd", "run.sd3", sd}, {"sd_total", "run.sdt3", sdTotal}});
  const struct {
    const char* what;
    std::optional<std::string> record, sd, sdTotal;
    bool sigma, totalSigma;
    QString notice;  // a part the line must hold; empty: no line at all
  } cases[] = {
      {"the whole set", full, sd, sdTotal, true, true, ""},
      {"result alone", std::nullopt, std::nullopt, std::nullopt, false, false, ""},
      {"stale sd3 beside an exact result", setRecordText({{"result", "run.dos3", result}}, R"("mode":"exact",)"), sd,
       std::nullopt, false, false,
       "Uncertainty not shown: run.sd3 belongs to another run (its digest is not in run.run.json)."},
      {"record of another result",
       setRecordText({{"result", "run.dos3", otherResult}, {"sd", "run.sd3", sd}, {"sd_total", "run.sdt3", sdTotal}}),
       sd, sdTotal, false, false, "Run record run.run.json not used: it was written for another result file."},
      {"old record without version", R"({"estimator":"analog","regions":[]})", sd, std::nullopt, false, false,
       "it is from an older engine version without file digests"},
      // The total's own file still belongs to the run.
      {"tampered sd3", full, tampered, sdTotal, false, true, "run.sd3 belongs to another run"},
      {"total's file missing", full, sd, std::nullopt, true, false, "run.sdt3, named in run.run.json, is missing"},
      {"malformed record", std::string("{\"seed\": 1e999}"), sd, sdTotal, false, false,
       "Run record run.run.json not used: it holds a number beyond the range"},
  };
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  for (const auto& c : cases) {
    QTemporaryDir directory;
    const std::filesystem::path dir = directory.path().toStdString();
    writeTextFile(dir / "run.dos3", result);
    if (c.record) writeTextFile(dir / "run.run.json", *c.record);
    if (c.sd) writeTextFile(dir / "run.sd3", *c.sd);
    if (c.sdTotal) writeTextFile(dir / "run.sdt3", *c.sdTotal);
    Form2 form(shared, messages, directory.path());
    form.resetForShow();
    const QSize designed = form.size();
    ASSERT_TRUE(form.loadFile("run.dos3")) << c.what;
    Form2Driver(form).moveOver(&Form2Layout::primaryMap, -53, 20);
    const auto label = [&](int n) { return form.findChild<QLabel*>(QStringLiteral("Uncertainty%1").arg(n)); };
    const bool shown = c.sigma || c.totalSigma;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(label(n)->isVisibleTo(&form), shown) << c.what;
    const QWidget* strip = form.findChild<QWidget*>(QStringLiteral("UncertaintyStrip"));
    // The run record's strip stands above it while a record belongs to the result.
    const QWidget* recordStrip = form.findChild<QWidget*>(QStringLiteral("RecordStrip"));
    const int stripHeight = (shown ? strip->height() : 0) + (recordStrip->isHidden() ? 0 : recordStrip->height());
    EXPECT_EQ(!recordStrip->isHidden(), form.runRecord().has_value()) << c.what;
    EXPECT_EQ(!label(1)->text().isEmpty(), c.sigma) << c.what;
    EXPECT_EQ(!label(3)->text().isEmpty(), c.totalSigma) << c.what;
    const QLabel* line = form.findChild<QLabel*>(QStringLiteral("ResultSetNotice"));
    if (c.notice.isEmpty()) {
      EXPECT_TRUE(form.notice().isEmpty()) << c.what << ": " << form.notice().toStdString();
      EXPECT_TRUE(line->isHidden()) << c.what;
      EXPECT_EQ(form.size(), designed + QSize(0, stripHeight)) << c.what;
    } else {
      EXPECT_TRUE(form.notice().contains(c.notice)) << c.what << ": " << form.notice().toStdString();
      EXPECT_FALSE(line->isHidden()) << c.what;
      // Below every designed control, whole and legible.
      EXPECT_GE(line->geometry().top(), designed.height() + stripHeight) << c.what;
      EXPECT_EQ(form.height(), designed.height() + stripHeight + line->height()) << c.what;
      EXPECT_GE(line->height(), line->fontMetrics().height()) << c.what;
      EXPECT_GE(line->font().pixelSize(), 12);
    }
    // Loading it again after a reset leaves no line behind for a plain result.
    form.resetForShow();
    EXPECT_EQ(form.size(), designed) << c.what;
    EXPECT_TRUE(form.notice().isEmpty()) << c.what;
  }
}

}  // namespace
