#include "uncertainty.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "form2.h"
#include "form2_driver.h"
#include "message_sink.h"
#include "result_file_fixture.h"
#include "shared_values.h"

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
  } cases[] = {{0.5, 0.006, "± 1.2 %"},
               {0.5, 0.0, "± 0.0 %"},
               {0.01, 0.0125, "± 125.0 %"},
               {0.0, 0.001, ""},
               {0.3, std::nan(""), ""}};
  for (const auto& c : cases) EXPECT_EQ(relativeUncertaintyText(c.value, c.sd), c.text) << c.value << " " << c.sd;
}

double dose(int kind, int column, int, int row) { return kind == 1 ? 0.5 - 0.001 * column : 0.1 + 0.0001 * row; }
double sigma(int kind, int column, int, int) { return kind == 1 ? 0.002 * (1 + column % 5) : 0.001; }

class Form2Uncertainty : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path dir = directory.path().toStdString();
    writeTextFile(dir / "plain.dos3", resultFileText(adultHeader(), dose));
    writeTextFile(dir / "noisy.dos3", resultFileText(adultHeader(), dose));
    writeTextFile(dir / "noisy.sd3", resultFileText(adultHeader(), sigma));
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
  EXPECT_EQ(label(1)->text().toStdString(), relativeUncertaintyText(p, sp));
  EXPECT_EQ(label(2)->text().toStdString(), relativeUncertaintyText(s, ss));
  EXPECT_EQ(label(3)->text().toStdString(), relativeUncertaintyText(p + s, std::hypot(sp, ss)));
  EXPECT_EQ(label(1)->text(), QStringLiteral("± 1.8 %"));  // 0.008 / 0.447
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(label(n)->isVisible() || !form->isVisible());
    EXPECT_FALSE(label(n)->isHidden());
    // Right of the row's "%" label, on the same line, clear of every designed control.
    const QWidget* unit = form->findChild<QWidget*>(n == 1 ? "Label1" : n == 2 ? "Label2" : "Label8");
    EXPECT_GT(label(n)->geometry().left(), unit->geometry().right());
    EXPECT_EQ(label(n)->geometry().top(), form->findChild<QWidget*>(QStringLiteral("Text%1").arg(n))->geometry().top());
    for (const QWidget* other : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (other != label(n) && !other->isHidden() && !other->objectName().startsWith("Uncertainty")) {
        EXPECT_FALSE(other->geometry().intersects(label(n)->geometry())) << other->objectName().toStdString();
      }
    EXPECT_LE(label(n)->fontMetrics().horizontalAdvance(label(n)->text()), label(n)->width());
  }
  driver.moveOver(&Form2Layout::primaryMap, 170, 0);  // outside the phantom: every read-out empties
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(label(n)->text(), QString());
}

TEST_F(Form2Uncertainty, WithoutAMatchingUncertaintyTheWindowIsUnchanged) {
  ASSERT_TRUE(form->loadFile("plain.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  const QImage plain = window();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(label(n)->isHidden());

  // A .sd3 of another run is not used.
  ASSERT_TRUE(form->loadFile("stranger.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(label(n)->isHidden());

  // With the uncertainty only the strip of the new labels changes (and the
  // file list, which marks another name).
  ASSERT_TRUE(form->loadFile("noisy.dos3"));
  Form2Driver(*form).moveOver(&Form2Layout::primaryMap, -53, 20);
  const QImage noisy = window();
  ASSERT_EQ(plain.size(), noisy.size());
  QRegion labels;
  for (int n = 1; n <= 3; ++n) labels += label(n)->geometry();
  const QRect fileList = form->findChild<QWidget*>("File1")->geometry();
  int changedOutside = 0, changedInside = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != noisy.pixel(x, y) && !fileList.contains(x, y))
        (labels.contains(QPoint(x, y)) ? changedInside : changedOutside)++;
  EXPECT_EQ(changedOutside, 0);
  EXPECT_GT(changedInside, 0);
}

}  // namespace
