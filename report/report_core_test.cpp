#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "npy_file.h"
#include "output_files.h"
#include "ratio.h"
#include "region_csv.h"
#include "run_record.h"

namespace {

TEST(NpyFile, HeaderIsAlignedAndDataFollowsInOrder) {
  const std::vector<float> values = {0.5f, -1.25f, 3e-7f, 1e20f, 0.0f, 2.0f};
  const struct {
    std::vector<std::size_t> shape;
    const char* tuple;
  } cases[] = {{{2, 3}, "(2, 3)"}, {{6}, "(6,)"}, {{1, 2, 3}, "(1, 2, 3)"}};
  for (const auto& c : cases) {
    const std::string bytes = npyFloat32(values, c.shape);
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t headerLength = std::size_t(std::uint8_t(bytes[8])) | std::size_t(std::uint8_t(bytes[9])) << 8;
    const std::size_t dataStart = 10 + headerLength;
    EXPECT_EQ(dataStart % 64, 0u) << c.tuple;
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_EQ(header.back(), '\n');
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos);
    EXPECT_NE(header.find("'fortran_order': False"), std::string::npos);
    EXPECT_NE(header.find(std::string("'shape': ") + c.tuple), std::string::npos) << header;
    ASSERT_EQ(bytes.size(), dataStart + 4 * values.size());
    for (std::size_t n = 0; n < values.size(); ++n) {
      float v;
      std::memcpy(&v, bytes.data() + dataStart + 4 * n, 4);
      EXPECT_EQ(v, values[n]);
    }
  }
  EXPECT_THROW(npyFloat32(values, {4}), std::invalid_argument);
}

RegionTable sampleTable(bool withSd) {
  RegionTable table;
  for (int r = 0; r < kRegionCount; ++r) {
    RegionDose& d = table[std::size_t(r)];
    d.primary.value = 0.1 * (r + 1);
    d.scattered.value = 0.01 * (r + 1);
    d.total.value = d.primary.value + d.scattered.value;
    if (withSd) d.total.sd = 0.001 * (r + 1);
  }
  return table;
}

TEST(RegionCsv, HeaderRowsInOrderAndEmptyUnknownUncertainty) {
  EXPECT_EQ(regionsCsv(sampleTable(false)),
            "region,total,total_sd,primary,primary_sd,scattered,scattered_sd\n"
            "centre,0.11,,0.1,,0.01,\n"
            "anterior,0.22,,0.2,,0.02,\n"
            "lateral,0.33,,0.3,,0.03,\n"
            "weighted,0.44,,0.4,,0.04,\n"
            "lung,0.55,,0.5,,0.05,\n"
            "soft_tissue,0.66,,0.6,,0.06,\n");
  const std::string withSd = regionsCsv(sampleTable(true));
  EXPECT_NE(withSd.find("\nlateral,0.33,0.003,0.3,,0.03,\n"), std::string::npos) << withSd;
}

TEST(Ratio, ValueUncertaintyAndNoiseTest) {
  const struct {
    RegionFigure run, other;
    std::optional<double> ratio, sd;
  } cases[] = {
      {{2.0, 0.02}, {3.0, 0.06}, 1.5, 1.5 * std::hypot(0.01, 0.02)},
      {{2.0, std::nullopt}, {3.0, 0.06}, 1.5, std::nullopt},   // one run without uncertainty
      {{2.0, 0.02}, {0.0, 0.01}, 0.0, 0.005},                  // nothing in the other run: its own noise
      {{0.0, 0.01}, {1.0, 0.01}, std::nullopt, std::nullopt},  // no ratio to a zero dose
  };
  for (const auto& c : cases) {
    const auto ratio = ratioOf(c.run, c.other);
    ASSERT_EQ(ratio.has_value(), c.ratio.has_value());
    if (!ratio) continue;
    EXPECT_DOUBLE_EQ(ratio->value, *c.ratio);
    ASSERT_EQ(ratio->sd.has_value(), c.sd.has_value());
    if (c.sd) {
      EXPECT_NEAR(*ratio->sd, *c.sd, 1e-12);
    }
  }
  EXPECT_TRUE(withinTwoSigma(1.0, 0.03, 1.09, 0.04));  // 2 sigma of the difference: 0.1
  EXPECT_FALSE(withinTwoSigma(1.0, 0.03, 1.11, 0.04));
  EXPECT_TRUE(withinTwoSigma(1.0, 0.03, 0.91, 0.04));
  EXPECT_EQ(ratioColour(1.0), (Rgb{255, 255, 255}));
  EXPECT_EQ(ratioColour(2.0), (Rgb{255, 0, 0}));
  EXPECT_EQ(ratioColour(0.25), (Rgb{0, 0, 255}));
  EXPECT_EQ(ratioCellColour(0, 0, std::nullopt, std::nullopt), (Rgb{255, 255, 255}));
  EXPECT_EQ(ratioCellColour(1.0, 1.5, 0.2, 0.2), kNeutralColour);
  EXPECT_EQ(ratioCellColour(1.0, 2.0, std::nullopt, 0.2), ratioColour(2.0));
}

TEST(RunRecord, ReadsTheRegionTableOrSaysWhatIsWrong) {
  const std::string regions =
      R"([{"region":"centre","total":0.1,"total_sd":0.002,"primary":0.07,"primary_sd":null,"scattered":0.03},
          {"region":"anterior","total":0.2,"primary":0.1,"scattered":0.1},
          {"region":"lateral","total":0.3,"primary":0.2,"scattered":0.1},
          {"region":"weighted","total":0.4,"primary":0.3,"scattered":0.1},
          {"region":"lung","total":0.5,"primary":0.4,"scattered":0.1},
          {"region":"soft_tissue","total":0.6,"primary":0.5,"scattered":0.1}])";
  const RunRecord full = parseRunRecord(R"({"estimator":"track-length","seed":3,"regions":)" + regions + "}");
  EXPECT_EQ(full.estimator, "track-length");
  ASSERT_TRUE(full.regions);
  EXPECT_DOUBLE_EQ((*full.regions)[0].total.value, 0.1);
  EXPECT_DOUBLE_EQ(*(*full.regions)[0].total.sd, 0.002);
  EXPECT_FALSE((*full.regions)[0].primary.sd);
  EXPECT_FALSE((*full.regions)[0].scattered.sd);
  EXPECT_DOUBLE_EQ((*full.regions)[5].primary.value, 0.5);

  for (const char* without : {R"({"estimator":"analog"})", R"({"regions":null})", R"({"regions":[]})"})
    EXPECT_FALSE(parseRunRecord(without).regions) << without;

  std::string twice = regions;
  twice.replace(twice.find("anterior"), 8, "centre");
  std::string missing = regions.substr(0, regions.rfind(",\n")) + "]";
  std::string text = regions;
  text.replace(text.find("0.3,"), 3, "\"x\"");
  const struct {
    std::string json, problem;
  } bad[] = {
      {"{\"regions\": [", "is not JSON"},
      {"[1, 2]", "is not a JSON object"},
      {"{\"regions\": 5}", "\"regions\" is not a list"},
      {"{\"regions\":" + twice + "}", "region \"centre\" is listed twice"},
      {"{\"regions\":" + missing + "}", "region \"soft_tissue\" is missing"},
      {"{\"regions\":" + text + "}", "region \"lateral\": \"total\" is not a finite number"},
      {R"({"regions":[{"region":"spleen","total":1,"primary":1,"scattered":0}]})", "unknown region \"spleen\""},
  };
  for (const auto& c : bad) {
    try {
      parseRunRecord(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

TEST(RunRecord, RegionTableAgreesWithTheResultWithinItsRounding) {
  RegionTable computed;
  for (int r = 0; r < kRegionCount; ++r) {
    computed[std::size_t(r)].primary.value = 0.100;  // a file value, ".100E+00"
    computed[std::size_t(r)].scattered.value = 0.02 * (r + 1);
    computed[std::size_t(r)].total.value = 0.100 + 0.02 * (r + 1);
  }
  computed[std::size_t(Region::Lung)].scattered.value = 0.0;
  computed[std::size_t(Region::Lung)].total.value = 0.1;
  const struct {
    const char* what;
    int region;
    double primary, scattered;  // the recorded lung figures
    std::string disagreement;
  } cases[] = {
      // The engine's value before the file rounded it to three digits.
      {"rounded down by the file", 4, 0.1004999, 0.0, ""},
      {"rounded up by the file", 4, 0.0995001, 0.0, ""},
      {"a tenth of a per cent off", 4, 0.1001, 0.0, ""},
      {"one per cent off", 4, 0.101, 0.0, "lung primary 0.101 against 0.1"},
      {"zero recorded as something", 4, 0.1, 1e-6, "lung scattered 1e-06 against 0"},
  };
  for (const auto& c : cases) {
    RegionTable recorded = computed;
    RegionDose& lung = recorded[std::size_t(c.region)];
    lung.primary.value = c.primary;
    lung.scattered.value = c.scattered;
    lung.total.value = computed[std::size_t(c.region)].total.value;
    EXPECT_EQ(regionTableDisagreement(recorded, computed), c.disagreement) << c.what;
  }
  RegionTable totalOff = computed;
  totalOff[0].total.value *= 1.01;
  EXPECT_EQ(regionTableDisagreement(totalOff, computed).rfind("centre total ", 0), 0u);
}

TEST(OutputFiles, AllOrNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("report-output-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_EQ(writeAllOrNothing({{dir / "a.csv", "a"}, {dir / "b.png", "bb"}}), "");
  EXPECT_EQ(std::filesystem::file_size(dir / "b.png"), 2u);
  // The second cannot be written: the first must not appear either.
  const std::string problem = writeAllOrNothing({{dir / "c.csv", "c"}, {dir / "missing" / "d.csv", "d"}});
  EXPECT_NE(problem.find("d.csv"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "b.png"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
