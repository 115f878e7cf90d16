#include "header_panel.h"

#include <gtest/gtest.h>

#include "result_file_fixture.h"

namespace {

TEST(HeaderPanel, NineLinesOfARun) {
  const std::array<QString, 9> adult = headerPanelLines(adultHeader());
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
  EXPECT_EQ(spectrumText(cut), QString("Aスペクトルデータ高"));
  // A name in another code page still shows, byte for byte.
  EXPECT_EQ(spectrumText("\x83\x58.csv").size(), 6);
  EXPECT_EQ(spectrumText("a\xC3"
                         "(b"),
            QString("a\u00C3(b"));
}

}  // namespace
