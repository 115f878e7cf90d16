/*
 * Checks the panel's text against fixed expectations: the nine header lines from the adultHeader
 * fixture, number patterns and phantom names across phantom codes, how spectrum bytes become text,
 * and how fitHeaderPanel wraps and shrinks long lines. The last test builds a Form2 only to read
 * its header panel's size and face, so its results follow that form's layout.
 */
#include "header_panel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTemporaryDir>

#include "form2.h"
#include "message_sink.h"
#include "result_file_fixture.h"
#include "shared_values.h"

namespace {

TEST(HeaderPanel, NineLinesOfARun) {
  const std::array<QString, 9> adult = headerPanelLines(adultHeader());
  // The spectrum row keeps the header's trailing blanks, since spectrumText decodes the bytes as
  // given and trims nothing.
  const QString expected[9] = {
      "    Phantom",
      "     成 人  モデル",
      "    肺の密度 = 0.25",
      "    Spectrum data",
      "     120kV.csv                     ",
      "    SAD = 60.0 cm",
      "    Field size at SAD",
      "     40.0 × 5.0 cm",
      "    History = 1.0E+08",
  };
  for (int n = 0; n < 9; ++n) EXPECT_EQ(adult[std::size_t(n)], expected[n]) << "line " << n + 1;
}

TEST(HeaderPanel, PhantomNamesAndNumberPatterns) {
  struct Case {
    int code;
    double distance, rotation, axial, histories;
    const char* name;
    const char* sad;
    const char* field;
    const char* history;
  };
  // Worked roundings: 99.95 with "#0.0" gives 100.0, 0.25 gives 0.3 and 0.04 gives 0.0; 123456789
  // and 9.96e6 with "0.0E+00" give 1.2E+08 and 1.0E+07. Codes 0 and 7 are expected to name the
  // same phantom as code 4.
  const Case cases[] = {
      {2, 99.95, 0.25, 12.0, 2e5, "     10歳児  モデル", "    SAD = 100.0 cm", "     0.3 × 12.0 cm",
       "    History = 2.0E+05"},
      {3, 5.0, 100.0, 0.04, 123456789, "     5歳児  モデル", "    SAD = 5.0 cm", "     100.0 × 0.0 cm",
       "    History = 1.2E+08"},
      {4, 60, 40, 5, 9.96e6, "     1歳児  モデル", "    SAD = 60.0 cm", "     40.0 × 5.0 cm", "    History = 1.0E+07"},
      {0, 60, 40, 5, 1e8, "     1歳児  モデル", "    SAD = 60.0 cm", "     40.0 × 5.0 cm", "    History = 1.0E+08"},
      {7, 60, 40, 5, 1e8, "     1歳児  モデル", "    SAD = 60.0 cm", "     40.0 × 5.0 cm", "    History = 1.0E+08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ResultHeader header = adultHeader();
    header.phantomCode = c.code;
    header.focusDistance = c.distance;
    header.beamWidthRotation = c.rotation;
    header.beamWidthAxial = c.axial;
    header.historyCount = c.histories;
    const auto lines = headerPanelLines(header);
    EXPECT_EQ(lines[1], QString(c.name));
    EXPECT_EQ(lines[5], QString(c.sad));
    EXPECT_EQ(lines[7], QString(c.field));
    EXPECT_EQ(lines[8], QString(c.history));
  }
}

TEST(HeaderPanel, SpectrumNameBytesAlwaysShow) {
  EXPECT_EQ(spectrumText("スペクトル.csv  "), QString("スペクトル.csv  "));
  // A long name cut after 30 bytes, inside its tenth three-byte character.
  const std::string cut = std::string("Aスペクトルデータ高線量").substr(0, 30);
  // "A" is one byte and nine characters take 27 more, so byte 30 ends two bytes into the tenth:
  // unfinishedUtf8Tail finds one continuation byte after a three-byte lead, drops those two bytes
  // and decodes the first 28.
  EXPECT_EQ(spectrumText(cut), QString("Aスペクトルデータ高"));
  // A name in another code page still shows, byte for byte.
  EXPECT_EQ(spectrumText("\x83\x58.csv").size(), 6);
  // The lone lead byte stands mid-line, not at the end, so it is not dropped as a cut character;
  // the whole line falls back to Latin-1 and \xC3 shows as U+00C3.
  EXPECT_EQ(spectrumText("a\xC3"
                         "(b"),
            QString("a\u00C3(b"));
}

// The panel's text over long inputs, at the viewer's own panel and face:
// never below 11 px, every row within the panel's width, all rows within
// its height, and (but for a name no panel could hold) nothing left out.
TEST(HeaderPanel, LongNamesWrapLegiblyWithinThePanel) {
  QTemporaryDir directory;
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  // Built only for its header panel's client size and text face, so each case is fitted as the
  // viewer fits it.
  const Form2 form(shared, messages, directory.path());
  const veltaro::Picture& panel = *form.controls().headerPanel;
  const QSize client = panel.clientSize();
  const std::string latinName = "Anthropomorphic thorax phantom, adult male with arms raised, lungs and spine";
  const std::string japaneseName = "成人男性胸部ファントム（腕を上げた姿勢、肺・脊椎・心臓を含む詳細な記述による）";
  // Only the last case is expected to need "…": three copies of the Latin name behind an unbroken
  // run of 40 letters.
  const struct {
    const char* what;
    std::string name;      // the described phantom's; empty: the adult chest phantom
    std::string spectrum;  // as the header's 30 bytes give it
    bool shortened;
  } cases[] = {
      {"designed lines", "", "120kV.csv", false},
      {"long described name", latinName, "120kV.csv", false},
      {"a shipped description's name", "AAPM TG-195 Case 4.1: PMMA cylinder 32 cm in diameter, four 1 cm VOIs",
       std::string(30, 'W'), false},
      {"long Japanese described name", japaneseName, "120kV.csv", false},
      {"widest spectrum name", "", std::string(30, 'W'), false},
      {"Japanese spectrum name", "", std::string("Ｘ線スペクトル高線量.csv").substr(0, 30), false},
      {"all long at once", latinName, std::string(30, 'W'), false},
      {"a name no panel could hold", std::string(40, 'x') + " " + latinName + " " + latinName + " " + latinName,
       std::string(30, 'W'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResultHeader header = adultHeader();
    header.spectrumLine = c.spectrum;
    PhantomOutline phantom = phantomOutline(1);
    if (!c.name.empty()) phantom.name = c.name;
    QStringList lines;
    for (const QString& line : headerPanelLines(header, phantom)) lines << line;
    const HeaderPanelText fit = fitHeaderPanel(lines, panel.textFont(), client);
    const QFontMetrics metrics(fit.font);
    EXPECT_GE(fit.font.pixelSize(), kHeaderPanelSmallestPixels);
    EXPECT_LE(fit.font.pixelSize(), panel.textFont().pixelSize());
    // Each row's ink within the panel and clear of its neighbours'.
    int above = 0, below = 0;
    for (const QString& row : fit.lines) {
      const QRect ink = metrics.tightBoundingRect(row);
      EXPECT_LE(metrics.horizontalAdvance(row), client.width()) << row.toStdString();
      EXPECT_LE(ink.right(), client.width() - 1) << row.toStdString();
      above = std::max(above, -ink.top());
      below = std::max(below, ink.bottom());
    }
    // The tallest ink must stay at or below the panel's top, and the last row's deepest ink,
    // rowStep further down per row, at or above its bottom edge.
    EXPECT_GE(fit.firstBaseline - above, 0);
    EXPECT_LE(fit.firstBaseline + (int(fit.lines.size()) - 1) * fit.rowStep + below, client.height() - 1);
    // Strictly greater, so one row's descent never touches the next row's ascent; placeRows adds
    // one pixel for this.
    EXPECT_GT(fit.rowStep, above + below);
    EXPECT_EQ(fit.shortened, c.shortened) << fit.font.pixelSize() << " px, height " << metrics.height() << ", client "
                                          << client.width() << "x" << client.height() << "\n"
                                          << fit.lines.join("|\n").toStdString();
    if (!c.shortened) {
      // Every character is drawn, in order.
      QString drawn = fit.lines.join(QString()), given = lines.join(QString());
      // Blanks are removed before comparing because wrapping drops blanks at a row's end and
      // repeats the indentation on continued rows; every other character must survive, in order.
      drawn.remove(QLatin1Char(' '));
      given.remove(QLatin1Char(' '));
      EXPECT_EQ(drawn, given);
    }
  }
}

}  // namespace
