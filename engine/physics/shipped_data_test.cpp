// The data files delivered with the system load through the engine's own
// loaders, both as committed and as staged beside Morvek.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interaction_tables.h"
#include "phantom.h"

namespace {

const std::string kDirectories[] = {std::string(VELTARO_SOURCE_DIR) + "/data", VELTARO_WORK_DIR};

}  // namespace

TEST(ShippedData, InteractionTablesLoadAndMeetWhatTheLookupsAssume) {
  for (const std::string& dir : kDirectories) {
    auto t = std::make_unique<InteractionTables>();
    ASSERT_NO_THROW(loadInteractionData(*t, dir)) << dir;
    const int n = t->crossSectionRows;
    EXPECT_EQ(n, 35) << dir;
    EXPECT_LT(t->crossSection[1].energy, 5.0f);
    EXPECT_GT(t->crossSection[n].energy, 150.0f);
    for (int i = 1; i <= n; ++i) {
      const CrossSectionRow& r = t->crossSection[i];
      if (i > 1) {
        EXPECT_GT(r.energy, t->crossSection[i - 1].energy) << "row " << i;
      }
      EXPECT_GT(r.coherent, 0.0f) << "row " << i;
      EXPECT_GT(r.incoherent, 0.0f) << "row " << i;
      EXPECT_GT(r.photoelectric, 0.0f) << "row " << i;
    }
    EXPECT_FLOAT_EQ(t->crossSection[28].energy, 100.0f);  // 0.100E+00 MeV

    EXPECT_EQ(t->scattering[1].x, 0.0f);
    EXPECT_GT(t->scattering[kScatteringRows].x, 10.0f);
    for (int i = 2; i <= kScatteringRows; ++i) {
      EXPECT_GT(t->scattering[i].x, t->scattering[i - 1].x) << "row " << i;
      EXPECT_GE(t->scattering[i].F, t->scattering[i - 1].F) << "row " << i;
      EXPECT_GE(t->scattering[i].S, t->scattering[i - 1].S) << "row " << i;
    }
    EXPECT_EQ(t->F45, t->scattering[kScatteringRows].F);
    EXPECT_EQ(t->S45, t->scattering[kScatteringRows].S);
    EXPECT_GT(t->F45, 0.0f);
    EXPECT_NEAR(t->S45, 3.436f, 1e-3f);  // electrons per mean atom of soft tissue

    for (int bin = 1; bin <= kSpectrumBins; ++bin) {
      EXPECT_GT(t->airEnergyTransfer[bin], 0.0f) << "bin " << bin;
      EXPECT_GT(t->filterAttenuation[bin], 0.0f) << "bin " << bin;
      if (bin > 4) {  // above the aluminium K edge (1.56 keV) the attenuation only falls
        EXPECT_LT(t->filterAttenuation[bin], t->filterAttenuation[bin - 1]) << "bin " << bin;
      }
    }
    EXPECT_NEAR(t->filterAttenuation[120], 0.7498f, 1e-4f);  // aluminium at 60 keV, 1/cm
  }
}

TEST(ShippedData, PhantomMapsLoadWithBodyLungAndAir) {
  for (const std::string& dir : kDirectories) {
    for (int code = 1; code <= 4; ++code) {
      auto p = std::make_unique<PhantomMap>();
      ASSERT_NO_THROW(loadPhantom(*p, code, 0.3f, dir)) << dir << " phantom " << code;
      int counts[3][4] = {};  // [slab - 1][tissue]
      for (int iz = 1; iz <= 3; ++iz) {
        for (int iy = 1; iy <= p->ny(); ++iy) {
          for (int ix = 1; ix <= p->nx(); ++ix) {
            const int tissue = p->tissue(ix, iz, iy);
            ASSERT_GE(tissue, 1) << phantomMapFile(code);
            ASSERT_LE(tissue, 3) << phantomMapFile(code);
            ++counts[iz - 1][tissue];
          }
        }
      }
      EXPECT_GT(counts[1][kTissueLung], 0) << phantomMapFile(code);
      EXPECT_EQ(counts[0][kTissueLung], 0) << phantomMapFile(code);
      EXPECT_EQ(counts[2][kTissueLung], 0) << phantomMapFile(code);
      EXPECT_GT(counts[1][kTissueSoft], 0) << phantomMapFile(code);
      EXPECT_GT(counts[1][kTissueAir], 0) << phantomMapFile(code);
      const int centre = (p->nx() + 1) / 2;
      EXPECT_EQ(p->tissue(centre, 2, p->ny() / 2), kTissueSoft) << phantomMapFile(code);
      EXPECT_EQ(p->tissue(1, 2, 1), kTissueAir) << phantomMapFile(code);
    }
  }
  auto oneYear = std::make_unique<PhantomMap>();
  loadPhantom(*oneYear, 4, 0.3f, std::string(VELTARO_SOURCE_DIR) + "/data");
  for (int ix = 1; ix <= oneYear->nx(); ++ix) {
    EXPECT_EQ(oneYear->tissue(ix, 2, 56), kTissueAir) << "row 56 lies outside the body, column " << ix;
  }
}
