#include "form2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <sstream>

#include "dose_colour.h"
#include "file_digest.h"
#include "form2_driver.h"
#include "message_sink.h"
#include "result_file_fixture.h"
#include "shared_values.h"

using veltaro::Picture;

namespace {

// The pictures and read-out boxes by their names in the layout.
constexpr Form2Picture primaryMap = &Form2Layout::primaryMap, scatteredMap = &Form2Layout::scatteredMap,
                       totalMap = &Form2Layout::totalMap, headerPanel = &Form2Layout::headerPanel,
                       profilePlot = &Form2Layout::profilePlot, sagittalMap = &Form2Layout::sagittalMap,
                       colourScale = &Form2Layout::colourScale;
constexpr Form2Box primaryDose = &Form2Layout::primaryDose, scatteredDose = &Form2Layout::scatteredDose,
                   totalDose = &Form2Layout::totalDose, axialPlane = &Form2Layout::axialPlane,
                   pointerX = &Form2Layout::pointerX, sagittalPosition = &Form2Layout::sagittalPosition,
                   pointerZ = &Form2Layout::pointerZ;

// Doses that tell the cells apart in the read-outs: primary is column/10 %
// in slab 1 and slab % elsewhere, scattered is row/10 %.
double probeDose(int kind, int column, int slab, int row) {
  if (kind == 1) return slab == 1 ? column / 1000.0 : slab / 100.0;
  return row / 1000.0;
}

ResultHeader headerFor(int phantomCode) {
  ResultHeader header = adultHeader();
  header.phantomCode = phantomCode;
  return header;
}

class Form2Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory = std::make_unique<QTemporaryDir>();
    const std::filesystem::path dir = directory->path().toStdString();
    const std::string adult = resultFileText(headerFor(1), probeDose);
    writeTextFile(dir / "adult.dos3", adult);
    writeTextFile(dir / "infant.dos3", resultFileText(headerFor(4), probeDose));
    writeTextFile(dir / "zero.dos3", resultFileText(headerFor(3), [](int, int, int, int) { return 0.0; }));
    // Cut after the first 1000 values of the primary block.
    writeTextFile(dir / "short.dos3",
                  adult.substr(0, skipLines(adult, kResultHeaderLines) + 6 * kResultLineBytes + 40 * kDoseField.width));
    writeTextFile(dir / "broken.dos3", " 1\r\n .250\r\n");
    writeTextFile(dir / "notes.txt", "not a result");
  }
  static void TearDownTestSuite() { directory.reset(); }

  void SetUp() override {
    form = std::make_unique<Form2>(shared, messages, directory->path());
    form->resetForShow();
  }
  void TearDown() override { form.reset(); }

  Picture* picture(Form2Picture which) const { return driver().picture(which); }
  QString text(Form2Box box) const { return driver().text(box); }
  QPushButton* okButton() const { return form->findChild<QPushButton*>("Command14"); }
  QListWidget* fileList() const { return form->findChild<QListWidget*>("File1"); }
  bool lineVisible(const char* name) const { return form->lineControl(name).visible; }
  Form2Driver driver() const { return Form2Driver(*form); }
  void moveOver(Form2Picture which, double x, double y) { driver().moveOver(which, x, y); }
  void clickOn(Form2Picture which, double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    driver().press(which, x, y, button);
  }
  void load(const char* name) {
    ASSERT_TRUE(form->selectFile(name));
    ASSERT_TRUE(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);
  }
  QRgb pixel(Form2Picture which, double x, double y) const {
    const Picture* p = picture(which);
    return p->image().pixel(p->toPixel(x, y));
  }
  bool pictureIsEmpty(Form2Picture which) const {
    const QImage& image = picture(which)->image();
    const QRgb ground = picture(which)->background().rgb();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != ground) return false;
    return true;
  }

  static inline std::unique_ptr<QTemporaryDir> directory;
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  std::unique_ptr<Form2> form;
};

TEST_F(Form2Test, ListsResultFilesAndShowsTheClickedHeader) {
  const Form2 fresh(shared, messages, directory->path());
  EXPECT_FALSE(fresh.findChild<QPushButton*>("Command14")->isEnabled());
  QStringList listed;
  for (int n = 0; n < fileList()->count(); ++n) listed << fileList()->item(n)->text();
  EXPECT_EQ(listed, QStringList({"adult.dos3", "broken.dos3", "infant.dos3", "short.dos3", "zero.dos3"}));
  EXPECT_FALSE(okButton()->isEnabled());

  EXPECT_TRUE(form->selectFile("infant.dos3"));
  EXPECT_TRUE(okButton()->isEnabled());
  EXPECT_EQ(shared.PhantomCode, 4);
  EXPECT_EQ(shared.LungDensity, 0.25);
  EXPECT_FALSE(pictureIsEmpty(headerPanel));
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_FALSE(form->resultLoaded());
}

TEST_F(Form2Test, UnreadableHeaderLeavesTheWindowAndDisablesOk) {
  form->selectFile("adult.dos3");
  const QImage panel = picture(headerPanel)->image();
  form->selectFile("broken.dos3");
  EXPECT_FALSE(okButton()->isEnabled());
  EXPECT_EQ(picture(headerPanel)->image(), panel);
  EXPECT_EQ(shared.PhantomCode, 1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].text.contains("broken.dos3"));
  EXPECT_EQ(messages.messages[0].icon, veltaro::MessageIcon::Exclamation);

  // A file that vanished after the list was filled.
  const QDir folder(directory->path());
  QFile::copy(folder.filePath("adult.dos3"), folder.filePath("gone.dos3"));
  form->resetForShow();
  QFile::remove(folder.filePath("gone.dos3"));
  form->selectFile("gone.dos3");
  EXPECT_FALSE(okButton()->isEnabled());
  EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(Form2Test, LoadDrawsEverythingAndOkNeedsAFreshClick) {
  load("adult.dos3");
  EXPECT_TRUE(form->resultLoaded());
  EXPECT_EQ(form->selectedSlab(), 1);
  EXPECT_FALSE(okButton()->isEnabled());
  EXPECT_EQ(text(axialPlane), "0 - 5");
  EXPECT_TRUE(lineVisible("Line10"));
  EXPECT_EQ(form->lineControl("Line10").line.x1(), 0);
  for (const char* hint : {"Label32", "Label33", "Label35", "Label36"})
    EXPECT_FALSE(form->findChild<QWidget*>(hint)->isHidden()) << hint;
  for (Form2Picture map : {primaryMap, scatteredMap, totalMap, profilePlot, sagittalMap})
    EXPECT_FALSE(pictureIsEmpty(map));
  EXPECT_TRUE(messages.messages.empty());

  // Each cell at its four mirror positions, in the picture of its kind;
  // the centre lines are left to the axes.
  const struct {
    Form2Picture picture;
    const char* name;
    int kind;
  } maps[] = {{primaryMap, "primary", 1}, {scatteredMap, "scattered", 2}, {totalMap, "total", 0}};
  for (const auto& map : maps)
    for (const auto& [x, y] : {std::pair{37, 53}, std::pair{160, 110}, std::pair{1, 1}}) {
      const QRgb expected = doseColour(form->doseCube().at(map.kind, x, 1, y));
      for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}})
        EXPECT_EQ(pixel(map.picture, sx * x, sy * y), expected) << map.name << " map at " << sx * x << ", " << sy * y;
    }
  for (const auto& map : maps)
    for (const auto& [x, y] : {std::pair{0, 53}, std::pair{-37, 0}, std::pair{0, -1}})
      EXPECT_EQ(pixel(map.picture, x, y), qRgb(255, 255, 255)) << map.name << " map";
}

TEST_F(Form2Test, AxialReadouts) {
  load("adult.dos3");
  struct Case {
    double x, y;
    const char* X;
    const char* Z;
    const char* primary;
    const char* scattered;
    const char* total;
  };
  const Case cases[] = {
      {0, 0, "0", "0", "0.1", "0.1", "0.2"},
      {160, 110, "160", "-110", "16.0", "11.0", "27.0"},
      {-160, -110, "-160", "110", "16.0", "11.0", "27.0"},
      {-53, 20, "-53", "-20", "5.3", "2.0", "7.3"},
      {161, 0, "", "", "", "", ""},
      {0, -111, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    moveOver(totalMap, c.x, c.y);
    EXPECT_EQ(text(pointerX), c.X);
    EXPECT_EQ(text(pointerZ), c.Z);
    EXPECT_EQ(text(primaryDose), c.primary);
    EXPECT_EQ(text(scatteredDose), c.scattered);
    EXPECT_EQ(text(totalDose), c.total);
    const bool inside = *c.X != 0;
    for (const char* line : {"Line27", "Line28", "Line29", "Line30", "Line31", "Line32", "Line33"})
      EXPECT_EQ(lineVisible(line), inside) << line;
    if (inside) {
      EXPECT_EQ(form->lineControl("Line28").line.y1(), c.y);
      EXPECT_EQ(form->lineControl("Line30").line.x1(), c.x);
    }
  }
  // All three maps answer alike.
  moveOver(primaryMap, -53, 20);
  EXPECT_EQ(text(totalDose), "7.3");
  moveOver(scatteredMap, 12, -7);
  EXPECT_EQ(text(pointerX), "12");
  EXPECT_EQ(text(pointerZ), "7");
}

TEST_F(Form2Test, ChildPhantomReadoutsStopAtItsBounds) {
  load("infant.dos3");
  moveOver(primaryMap, 80, 55);
  EXPECT_EQ(text(primaryDose), "8.0");
  EXPECT_EQ(text(scatteredDose), "5.5");
  for (const auto& [x, y] : {std::pair{81.0, 0.0}, std::pair{0.0, -56.0}}) {
    moveOver(primaryMap, x, y);
    EXPECT_EQ(text(pointerX), "");
    EXPECT_FALSE(lineVisible("Line27"));
  }
  // The outline and the profile follow the child's size.
  EXPECT_EQ(pixel(primaryMap, 80, 0), qRgb(128, 128, 128));
  EXPECT_EQ(pixel(sagittalMap, 0, 55), qRgb(0, 0, 0));
  moveOver(profilePlot, -80, 100);
  EXPECT_EQ(text(pointerX), "80");
  moveOver(profilePlot, 81, 100);
  EXPECT_FALSE(lineVisible("Line30"));
}

// Clicking another file shows its header at once; until "OK" the maps and
// doses stay those of the loaded file, but outline and bounds are the new phantom's.
TEST_F(Form2Test, NewHeaderBeforeOkChangesOnlyTheOutline) {
  load("adult.dos3");
  form->selectFile("infant.dos3");
  EXPECT_TRUE(okButton()->isEnabled());
  EXPECT_TRUE(form->resultLoaded());
  clickOn(sagittalMap, 12, 0);
  EXPECT_EQ(form->selectedSlab(), 3);
  EXPECT_EQ(pixel(primaryMap, 80, 0), qRgb(128, 128, 128));   // the infant's body end
  EXPECT_NE(pixel(primaryMap, 160, 0), qRgb(128, 128, 128));  // no adult outline any more
  moveOver(scatteredMap, 80, 55);
  EXPECT_EQ(text(primaryDose), "3.0");  // the adult file's doses of slab 3
  moveOver(scatteredMap, 100, 0);
  EXPECT_EQ(text(primaryDose), "");
}

TEST_F(Form2Test, ProfileReadoutsAndPlaneSelection) {
  load("adult.dos3");
  moveOver(profilePlot, -37, 150);
  EXPECT_EQ(text(pointerX), "37");
  EXPECT_EQ(text(pointerZ), "0");
  EXPECT_EQ(text(primaryDose), "3.7");
  EXPECT_EQ(text(scatteredDose), "0.1");
  EXPECT_EQ(form->lineControl("Line30").line.x1(), -37);
  EXPECT_FALSE(lineVisible("Line27"));  // horizontal lines stay as they were
  moveOver(profilePlot, 161, 150);
  for (const char* line : {"Line30", "Line31", "Line32", "Line33"}) EXPECT_FALSE(lineVisible(line)) << line;
  EXPECT_EQ(text(pointerX), "37");  // numbers kept

  struct Click {
    double x;
    int slab;
    const char* range;
    double marker;
  };
  const Click clicks[] = {
      {0, 1, "0 - 5", 1},           {-37, 8, "35 - 40", -37},    {100, 20, "95 - 100", 100},
      {-100, 20, "95 - 100", -100}, {101, 20, "95 - 100", -100},  // outside: nothing happens
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.x);
    clickOn(sagittalMap, c.x, 0, c.x == 0 ? Qt::RightButton : Qt::LeftButton);
    EXPECT_EQ(form->selectedSlab(), c.slab);
    EXPECT_EQ(text(axialPlane), c.range);
    EXPECT_EQ(form->lineControl("Line10").line.x1(), c.marker);
    EXPECT_TRUE(lineVisible("Line10"));
  }
  // The newly chosen slab is what the maps and read-outs show.
  moveOver(totalMap, 40, 40);
  EXPECT_EQ(text(primaryDose), "20.0");
  EXPECT_EQ(pixel(primaryMap, 40, 40), doseColour(0.2));

  moveOver(sagittalMap, -37, 10);
  EXPECT_EQ(text(sagittalPosition), "-37");
  moveOver(sagittalMap, 203, 10);
  EXPECT_EQ(text(sagittalPosition), "20");
}

TEST_F(Form2Test, OutlineAndSagittalFrameFollowThePhantom) {
  struct Case {
    const char* file;
    double halfWidth, halfDepth, lungEnd;
  };
  const Case cases[] = {{"adult.dos3", 160, 110, 140}, {"zero.dos3", 100, 70, 90}, {"infant.dos3", 80, 55, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    load(c.file);
    // Extents of the grey outline in the primary map.
    int left = 1000, right = -1000, top = 1000, bottom = -1000;
    const QImage& image = picture(primaryMap)->image();
    for (int py = 0; py < image.height(); ++py)
      for (int px = 0; px < image.width(); ++px)
        if (image.pixel(px, py) == qRgb(128, 128, 128)) {
          left = std::min(left, px);
          right = std::max(right, px);
          top = std::min(top, py);
          bottom = std::max(bottom, py);
        }
    const QPoint topLeft = picture(primaryMap)->toPixel(-c.halfWidth, -c.halfDepth);
    const QPoint bottomRight = picture(primaryMap)->toPixel(c.halfWidth, c.halfDepth);
    EXPECT_NEAR(left, topLeft.x(), 1);
    EXPECT_NEAR(top, topLeft.y(), 1);
    EXPECT_NEAR(right, bottomRight.x(), 1);
    EXPECT_NEAR(bottom, bottomRight.y(), 1);
    EXPECT_EQ(pixel(scatteredMap, -c.lungEnd, 0), qRgb(128, 128, 128));
    EXPECT_EQ(pixel(totalMap, c.lungEnd, 0), qRgb(128, 128, 128));
    // Sagittal frame at the phantom's depth, profile frame at its half width.
    EXPECT_EQ(pixel(sagittalMap, 50, -c.halfDepth), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(sagittalMap, 100, 0), qRgb(0, 0, 0));
    EXPECT_EQ(pixel(profilePlot, c.halfWidth, 30), qRgb(0, 0, 0));
  }
}

TEST_F(Form2Test, ColourScaleFromWhiteToRed) {
  EXPECT_EQ(pixel(colourScale, 2, 0), qRgb(255, 255, 255));
  EXPECT_EQ(pixel(colourScale, 2, 255), qRgb(255, 0, 0));
  EXPECT_EQ(pixel(colourScale, 2, 127), qRgb(255, 128, 128));
  EXPECT_EQ(pixel(colourScale, 5.5, 127.5), qRgb(0, 0, 0));  // tick at the 50 % level
}

// A damaged file must not mix with the doses of the file shown before.
TEST_F(Form2Test, ShortFileLoadsWithZerosAndAMessage) {
  load("adult.dos3");
  load("short.dos3");
  EXPECT_TRUE(form->resultLoaded());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_TRUE(messages.messages[0].text.contains("short.dos3"));
  EXPECT_TRUE(messages.messages[0].text.contains("1,000"));
  EXPECT_TRUE(messages.messages[0].text.contains("704,000"));
  moveOver(totalMap, 40, 6);
  EXPECT_EQ(text(primaryDose), "4.0");
  EXPECT_EQ(text(scatteredDose), "0.0");
  moveOver(totalMap, 41, 7);
  EXPECT_EQ(text(primaryDose), "0.0");
}

// One unreadable value costs its own cell only; the message counts it apart
// from the values that are missing. A file far larger than the layout is
// refused at once, naming its size.
TEST_F(Form2Test, UnreadableValuesAndHugeFilesAreReportedForWhatTheyAre) {
  const std::filesystem::path dir = directory->path().toStdString();
  std::string damaged = resultFileText(headerFor(1), probeDose);
  damaged.replace(skipLines(damaged, 7) + 3 * 1442 + 4 * 9, 9, "*********");  // slab 1, row 4, column 5
  writeTextFile(dir / "damaged.dos3", damaged);
  writeTextFile(dir / "huge.dos3", " 1\r\n");
  std::filesystem::resize_file(dir / "huge.dos3", 3'000'000'000u);  // sparse
  form->resetForShow();

  load("damaged.dos3");
  ASSERT_EQ(messages.messages.size(), 1u);
  const QString text = messages.messages[0].text;
  EXPECT_TRUE(text.contains("damaged.dos3")) << text.toStdString();
  EXPECT_TRUE(text.contains("703,999")) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1 個の値は数値として読めませんでした"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("ファイルにありません"))) << text.toStdString();
  EXPECT_EQ(form->doseCube().at(1, 5, 1, 4), 0.0);
  EXPECT_EQ(form->doseCube().at(1, 6, 1, 4), 0.006);
  EXPECT_EQ(form->doseCube().at(2, 160, 20, 110), 0.11);

  ASSERT_TRUE(form->selectFile("huge.dos3"));
  EXPECT_FALSE(okButton()->isEnabled());
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_TRUE(messages.messages[1].text.contains("3,000,000,000")) << messages.messages[1].text.toStdString();

  std::filesystem::remove(dir / "damaged.dos3");
  std::filesystem::remove(dir / "huge.dos3");
}

TEST_F(Form2Test, ResetAndReopeningRules) {
  QSignalSpy back(form.get(), &Form2::backToStart);
  form->show();
  load("adult.dos3");

  // Leaving by the exit sign and coming back: pictures empty, and the
  // read-outs no longer answer from the doses left behind.
  QTest::mouseClick(form->findChild<QPushButton*>("Command6"), Qt::LeftButton);
  EXPECT_EQ(back.count(), 1);
  EXPECT_FALSE(form->isVisible());
  form->resetForShow();
  form->show();
  EXPECT_TRUE(pictureIsEmpty(totalMap));
  EXPECT_FALSE(okButton()->isEnabled());
  EXPECT_TRUE(form->findChild<QWidget*>("Label32")->isHidden());
  moveOver(totalMap, -53, 20);
  EXPECT_EQ(text(totalDose), "");
  EXPECT_FALSE(lineVisible("Line27"));
  EXPECT_FALSE(form->resultLoaded());

  // Reset: nothing answers, OK needs a click, the list keeps its mark.
  form->selectFile("adult.dos3");
  QTest::mouseClick(form->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  EXPECT_FALSE(form->resultLoaded());
  EXPECT_FALSE(okButton()->isEnabled());
  EXPECT_TRUE(pictureIsEmpty(headerPanel));
  EXPECT_FALSE(pictureIsEmpty(colourScale));
  EXPECT_EQ(fileList()->currentItem()->text(), "adult.dos3");
  EXPECT_FALSE(lineVisible("Line27"));
  EXPECT_FALSE(lineVisible("Line10"));
  moveOver(totalMap, -53, 20);
  EXPECT_EQ(text(totalDose), "");
  clickOn(sagittalMap, -37, 0);
  EXPECT_EQ(form->selectedSlab(), 1);

  // Closing by the frame: the next opening starts afresh, the doses stay.
  load("adult.dos3");
  form->close();
  EXPECT_EQ(back.count(), 2);
  form->resetForShow();
  form->show();
  EXPECT_FALSE(form->resultLoaded());
  moveOver(totalMap, -53, 20);
  EXPECT_EQ(text(totalDose), "");
  EXPECT_DOUBLE_EQ(form->doseCube().at(0, 53, 1, 20), 0.073);
  EXPECT_FALSE(pictureIsEmpty(colourScale));
}

// A described run (Morvek --phantom head.json, the shipped 16 cm head
// cylinder): its header names the adult chest phantom, which did not run.
// The viewer names and draws the cylinder; a description that is not the
// run's is named by its file, nothing is drawn, and the notice says why.
TEST(Form2Described, NamesAndDrawsThePhantomThatRan) {
  std::ifstream file(VELTARO_SOURCE_DIR "/data/CTDI-Head.json", std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  const std::string head = read.str();
  const std::string result = resultFileText(adultHeader(), probeDose);
  const std::string record =
      setRecordText({{"result", "run.dos3", result}}, R"("mode":"parallel","options":{"phantom":"head.json"},)"
                                                      R"("inputs":[{"file":"head.json","sha256":")" +
                                                          sha256OfBytes(head) + R"("}],)");
  const struct {
    const char* what;
    std::string onDisk;
    QString name;    // in the header panel
    double radius;   // of the grey outline, mm; 0: none drawn
    QString notice;  // a part the notice holds; empty: no notice
  } cases[] = {
      {"its description", head, "CTDI head phantom, PMMA, 16 cm diameter, 15 cm long", 80, ""},
      {"changed after the run", head + "\n", "head.json", 0,
       "計算に使われたファントムを表示していません：the phantom description head.json is not the one the run read"},
  };
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir directory;
    const std::filesystem::path dir = directory.path().toStdString();
    writeTextFile(dir / "run.dos3", result);
    writeTextFile(dir / "run.run.json", record);
    writeTextFile(dir / "head.json", c.onDisk);
    Form2 form(shared, messages, directory.path());
    form.resetForShow();
    // Named so as soon as the file is clicked, before it is loaded.
    ASSERT_TRUE(form.selectFile("run.dos3"));
    ASSERT_GE(form.headerPanelText().size(), 2);
    EXPECT_EQ(form.headerPanelText()[1], QStringLiteral("     ") + c.name + QStringLiteral("  モデル"));
    ASSERT_TRUE(form.loadFile("run.dos3"));
    EXPECT_EQ(form.notice().isEmpty(), c.notice.isEmpty()) << form.notice().toStdString();
    EXPECT_TRUE(form.notice().contains(c.notice)) << form.notice().toStdString();
    const QStringList lines = form.headerPanelText();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("     ") + c.name + QStringLiteral("  モデル"));
    EXPECT_FALSE(lines.join("").contains(QStringLiteral("成 人"))) << "no chest phantom's name";

    // The grey outline: the cylinder's circle, nothing of the chest's race
    // track or lungs.
    const Picture& map = *form.controls().primaryMap;
    const QImage& image = map.image();
    int grey = 0;
    for (int py = 0; py < image.height(); ++py)
      for (int px = 0; px < image.width(); ++px)
        if (image.pixel(px, py) == qRgb(128, 128, 128)) {
          ++grey;
          const QPoint centre = map.toPixel(0, 0);
          EXPECT_NEAR(std::hypot(px - centre.x(), py - centre.y()),
                      c.radius * std::fabs(map.toPixel(1, 0).x() - centre.x()), 2)
              << px << ", " << py;
        }
    EXPECT_EQ(grey > 0, c.radius > 0);
    // The profiles end at the phantom's half width, the sagittal frame at
    // its half depth (the result grid's when the phantom is not known).
    const double half = c.radius > 0 ? c.radius : 160;
    const Picture& profile = *form.controls().profilePlot;
    EXPECT_EQ(profile.image().pixel(profile.toPixel(half, 30)), qRgb(0, 0, 0));
    const Picture& sagittal = *form.controls().sagittalMap;
    EXPECT_EQ(sagittal.image().pixel(sagittal.toPixel(50, -(c.radius > 0 ? c.radius : 110))), qRgb(0, 0, 0));
  }
  EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
