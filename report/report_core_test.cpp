/*
 * Unit tests for the report tool's self-contained pieces: the NPY writer, the region CSV and its
 * mGy text, ratios and their colours, reading and checking a run record's region table, output
 * naming, the refusal to write over an input, and the all-or-nothing write with its rollback and
 * its cleanup of temporaries. Most tests build a table or a record in memory, pass it to one
 * function and compare the exact text or value. The file tests share ScratchDirectory, a
 * per-process folder that is emptied when it is made and removed when it is dropped. A
 * RenameFunction lets a test make one rename fail, so that the rollback path runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "npy_file.h"
#include "provenance.h"
#include "output_files.h"
#include "ratio.h"
#include "region_csv.h"
#include "result_name.h"
#include "run_record.h"
#include "table_text.h"

namespace {

// Checks the NPY layout for three shapes of the same six floats. Each file has the fixed magic and
// version bytes and a two-byte header length. The header ends in a newline and is padded so the
// data starts on a 64-byte boundary. Then come the floats in order, four bytes each.
TEST(NpyFile, HeaderIsAlignedAndDataFollowsInOrder) {
  const std::vector<float> values = {0.5f, -1.25f, 3e-7f, 1e20f, 0.0f, 2.0f};
  const struct {
    std::vector<std::size_t> shape;
    const char* tuple;
  } cases[] = {{{2, 3}, "(2, 3)"}, {{6}, "(6,)"}, {{1, 2, 3}, "(1, 2, 3)"}};
  for (const auto& c : cases) {
    const std::string bytes = npyFloat32(values, c.shape);
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // Bytes 8 and 9 hold the header length, low byte first. Ten bytes of preamble plus a length
    // of, say, 118 put the data at byte 128.
    const std::size_t headerLength = std::size_t(std::uint8_t(bytes[8])) | std::size_t(std::uint8_t(bytes[9])) << 8;
    const std::size_t dataStart = 10 + headerLength;
    EXPECT_EQ(dataStart % 64, 0u) << c.tuple;
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_EQ(header.back(), '\n');
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos);
    EXPECT_NE(header.find("'fortran_order': False"), std::string::npos);
    EXPECT_NE(header.find(std::string("'shape': ") + c.tuple), std::string::npos) << header;
    // The file must end exactly where the data does, with no trailing bytes.
    ASSERT_EQ(bytes.size(), dataStart + 4 * values.size());
    for (std::size_t n = 0; n < values.size(); ++n) {
      float v;
      std::memcpy(&v, bytes.data() + dataStart + 4 * n, 4);
      EXPECT_EQ(v, values[n]);
    }
  }
  // A shape of four elements against six values must be rejected, not written.
  EXPECT_THROW(npyFloat32(values, {4}), std::invalid_argument);
}

// Figures grow with the region index, so each row can be told apart. Region r (from 0) gets
// primary 0.1(r+1), scattered 0.01(r+1) and their sum as total. With withSd only the total gets an
// uncertainty, 0.001(r+1). For lateral (r = 2) that gives 0.3, 0.03 and 0.33 ± 0.003.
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
  // Without an uncertainty every _sd field is an empty string, not 0, and the rows follow the
  // table's order of regions.
  EXPECT_EQ(regionsCsv(sampleTable(false)),
            "region,total,total_sd,primary,primary_sd,scattered,scattered_sd\n"
            "centre,0.11,,0.1,,0.01,\n"
            "anterior,0.22,,0.2,,0.02,\n"
            "lateral,0.33,,0.3,,0.03,\n"
            "weighted,0.44,,0.4,,0.04,\n"
            "lung,0.55,,0.5,,0.05,\n"
            "soft_tissue,0.66,,0.6,,0.06,\n");
  const std::string withSd = regionsCsv(sampleTable(true));
  // sampleTable gives an sd only to the total, so primary_sd and scattered_sd stay empty on the
  // same row.
  EXPECT_NE(withSd.find("\nlateral,0.33,0.003,0.3,,0.03,\n"), std::string::npos) << withSd;
}

// A region the phantom does not have has no row, never one of zeros; the
// comparison shows a region only one phantom has with the other's fields
// empty and no ratio.
TEST(RegionCsv, RegionsThePhantomDoesNotHaveHaveNoRow) {
  // Setting present to false drops that row from the single-run CSV. The comparison keeps each row
  // that either run has.
  RegionTable pmma = sampleTable(false);
  pmma[std::size_t(Region::Anterior)].present = false;
  pmma[std::size_t(Region::Lung)].present = false;
  EXPECT_EQ(regionsCsv(pmma),
            "region,total,total_sd,primary,primary_sd,scattered,scattered_sd\n"
            "centre,0.11,,0.1,,0.01,\n"
            "lateral,0.33,,0.3,,0.03,\n"
            "weighted,0.44,,0.4,,0.04,\n"
            "soft_tissue,0.66,,0.6,,0.06,\n");
  RegionTable chest = sampleTable(false);
  chest[std::size_t(Region::Anterior)].present = false;
  // chest has lung but pmma does not, and both lack anterior, so the comparison has no anterior
  // row at all.
  const std::string compared = compareCsv(chest, pmma, RunPairing::Independent, std::nullopt);
  EXPECT_EQ(compared.find("anterior"), std::string::npos) << compared;
  // Lung exists only in the run, so other_total, ratio and ratio_sd are empty while the runs field
  // is still filled.
  EXPECT_NE(compared.find("\nlung,0.55,,,,independent\n"), std::string::npos) << compared;
  // Equal figures give a ratio of 1, which csvNumber writes as "1".
  EXPECT_NE(compared.find("\nlateral,0.33,0.33,1,"), std::string::npos) << compared;
}

// A figure in mGy: the ratio times the air kerma, to the per-cent text's
// resolution of 1e-4 of the ratio (the power of ten not finer than it).
TEST(RegionMilligray, ScaledFiguresToThePerCentResolution) {
  const struct {
    double value;
    std::optional<double> sd;
    double airKerma;
    const char* text;
  } cases[] = {
      {0.7196, 0.01, 20, "14.39 ± 0.20"},     {0.7196, 0.01, 10, "7.196 ± 0.100"}, {0.7196, {}, 100, "71.96"},
      {0.7196, 0.01, 0.5, "0.3598 ± 0.0050"}, {0.7196, 0.0, 1, "0.7196 ± 0.0000"}, {0.7196, 0.01, 1e4, "7196 ± 100"},
      {0.7196, 0.01, 3e5, "215880 ± 3000"},
  };
  // Example: 0.7196 × 20 = 14.392. The per-cent resolution 1e-4 × 20 = 0.002 rounds up to the
  // power of ten 0.01, so two decimals are kept: "14.39", and the σ 0.01 × 20 becomes "0.20". With
  // an air kerma of 1e4 the step is 1, so integers are shown.
  for (const auto& c : cases) EXPECT_EQ(milligrayText({c.value, c.sd}, c.airKerma), c.text) << c.airKerma;
  // The CSV's six mGy columns follow the ratios' and scale them alike.
  const std::string csv = regionsCsv(sampleTable(true), 20.0);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "region,total,total_sd,primary,primary_sd,scattered,scattered_sd,total_mgy,total_sd_mgy,primary_mgy,"
            "primary_sd_mgy,scattered_mgy,scattered_sd_mgy");
  // With 20 mGy, lateral's 0.33, 0.003, 0.3 and 0.03 become 6.6, 0.06, 6 and 0.6. The unknown
  // uncertainties stay empty in the mGy columns too.
  EXPECT_NE(csv.find("\nlateral,0.33,0.003,0.3,,0.03,,6.6,0.06,6,,0.6,\n"), std::string::npos) << csv;
}

// The ratio is other over run. In the first case the relative uncertainties of 1 % and 2 % add in
// quadrature. When the other dose is 0 the ratio is 0, and its σ is the other's σ over the run's
// dose, 0.01 / 2. A run dose of 0 gives no ratio at all.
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
  // The σ of the difference is hypot(0.03, 0.04) = 0.05, so two σ is 0.1. A gap of 0.09 passes and
  // 0.11 fails, on either side of 1.
  EXPECT_TRUE(withinTwoSigma(1.0, 0.03, 1.09, 0.04));  // 2 sigma of the difference: 0.1
  EXPECT_FALSE(withinTwoSigma(1.0, 0.03, 1.11, 0.04));
  EXPECT_TRUE(withinTwoSigma(1.0, 0.03, 0.91, 0.04));
  // The scale is white at 1 and full red at 2, and a ratio of 0.25 already gives full blue.
  EXPECT_EQ(ratioColour(1.0), (Rgb{255, 255, 255}));
  EXPECT_EQ(ratioColour(2.0), (Rgb{255, 0, 0}));
  EXPECT_EQ(ratioColour(0.25), (Rgb{0, 0, 255}));
  // With no uncertainty for one run, the cell takes the colour of its ratio (here 2 / 1). With
  // both σ known, a difference of 0.5 lies within 2 × hypot(0.2, 0.2) ≈ 0.57, so the cell is the
  // neutral grey.
  EXPECT_EQ(ratioCellColour(0, 0, std::nullopt, std::nullopt), (Rgb{255, 255, 255}));
  EXPECT_EQ(ratioCellColour(1.0, 1.5, 0.2, 0.2), kNeutralColour);
  EXPECT_EQ(ratioCellColour(1.0, 2.0, std::nullopt, 0.2), ratioColour(2.0));
}

// Parses a run record's JSON into RecordContent. A null or missing *_sd gives no uncertainty. A
// record without regions, with null, or with an empty list has no region table at all.
TEST(RunRecord, ReadsTheRegionTableOrSaysWhatIsWrong) {
  const std::string regions =
      R"([{"region":"centre","total":0.1,"total_sd":0.002,"primary":0.07,"primary_sd":null,"scattered":0.03},
          {"region":"anterior","total":0.2,"primary":0.1,"scattered":0.1},
          {"region":"lateral","total":0.3,"primary":0.2,"scattered":0.1},
          {"region":"weighted","total":0.4,"primary":0.3,"scattered":0.1},
          {"region":"lung","total":0.5,"primary":0.4,"scattered":0.1},
          {"region":"soft_tissue","total":0.6,"primary":0.5,"scattered":0.1}])";
  const RecordContent full = parseRunRecord(R"({"estimator":"track-length","seed":3,"regions":)" + regions + "}");
  EXPECT_EQ(full.estimator, "track-length");
  ASSERT_TRUE(full.regions);
  EXPECT_DOUBLE_EQ((*full.regions)[0].total.value, 0.1);
  EXPECT_DOUBLE_EQ(*(*full.regions)[0].total.sd, 0.002);
  EXPECT_FALSE((*full.regions)[0].primary.sd);
  EXPECT_FALSE((*full.regions)[0].scattered.sd);
  EXPECT_DOUBLE_EQ((*full.regions)[5].primary.value, 0.5);

  for (const char* without : {R"({"estimator":"analog"})", R"({"regions":null})", R"({"regions":[]})"})
    EXPECT_FALSE(parseRunRecord(without).regions) << without;

  EXPECT_TRUE((*full.regions)[5].present);

  // A region the phantom lacks is left out of the record: its row is absent.
  const std::string withoutSoftTissue = regions.substr(0, regions.rfind(",\n")) + "]";
  // Cutting at the last ",\n" drops the soft_tissue object and closes the list, leaving five valid
  // entries.
  const RecordContent partial = parseRunRecord("{\"regions\":" + withoutSoftTissue + "}");
  ASSERT_TRUE(partial.regions);
  EXPECT_FALSE((*partial.regions)[5].present);
  EXPECT_TRUE((*partial.regions)[4].present);

  // Renaming anterior to centre makes one region appear twice.
  std::string twice = regions;
  twice.replace(twice.find("anterior"), 8, "centre");
  const std::string weightedAlone =
      R"({"regions":[{"region":"weighted","total":0.4,"primary":0.3,"scattered":0.1},
                     {"region":"lateral","total":0.3,"primary":0.2,"scattered":0.1}]})";
  std::string text = regions;
  // The first "0.3," in the list is lateral's total. Its number becomes the string "x" while the
  // comma stays.
  text.replace(text.find("0.3,"), 3, "\"x\"");
  const struct {
    std::string json, problem;
  } bad[] = {
      {"{\"regions\": [", "is not JSON"},
      {"[1, 2]", "is not a JSON object"},
      {"{\"regions\": 5}", "\"regions\" is not a list"},
      {"{\"regions\":" + twice + "}", "region \"centre\" is listed twice"},
      {weightedAlone, "region \"weighted\" is listed without the centre"},
      {"{\"regions\":" + text + "}", "region \"lateral\": \"total\" is not a finite number"},
      {R"({"regions":[{"region":"spleen","total":1,"primary":1,"scattered":0}]})", "unknown region \"spleen\""},
  };
  // Each bad record must throw a runtime_error whose text names the problem. Returning normally is
  // itself a failure.
  for (const auto& c : bad) {
    try {
      parseRunRecord(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
  }
}

// Compares a recorded region table with one computed from the result file, whose values carry
// three digits. A recorded value that the file's rounding explains passes, and so does 0.1001. A
// value one per cent off, or any non-zero value where the computed one is zero, yields a message
// naming the region, the part and both numbers.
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
    // The total is kept equal to the computed one, so only the part under test can disagree.
    lung.total.value = computed[std::size_t(c.region)].total.value;
    EXPECT_EQ(regionTableDisagreement(recorded, computed), c.disagreement) << c.what;
  }
  RegionTable totalOff = computed;
  totalOff[0].total.value *= 1.01;
  // Only the start of the message is fixed: the region and the part come before the numbers.
  EXPECT_EQ(regionTableDisagreement(totalOff, computed).rfind("centre total ", 0), 0u);
  // Which rows there are: a region the phantom has must be recorded; a
  // recorded one it lacks (an older engine's row of 0) is not compared.
  RegionTable withoutLung = computed;
  withoutLung[std::size_t(Region::Lung)].present = false;
  EXPECT_EQ(regionTableDisagreement(withoutLung, computed), "lung not recorded, but the phantom has it");
  RegionTable zeroLung = computed;
  zeroLung[std::size_t(Region::Lung)].total.value = 0;
  // A recorded zero lung is compared against a computed table without lung. The row is skipped, so
  // there is no disagreement.
  EXPECT_EQ(regionTableDisagreement(zeroLung, withoutLung), "");
}

// The second file's directory does not exist, so the first file of the same call must not be left
// behind. The files from the earlier successful call stay.
TEST(OutputFiles, AllOrNothing) {
  // The process id in the name keeps concurrent runs of this test apart.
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

// Output naming, the input check and the write of a report's files.

namespace fs = std::filesystem;

// A per-process scratch folder. Its name differs from the one OutputFiles.AllOrNothing uses, so
// neither test removes the other's files.
class ScratchDirectory {
 public:
  ScratchDirectory() : path_(fs::temp_directory_path() / ("report-out-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Gives the owner full rights on the folder again before removing it. It uses the error_code
  // overloads, so a failure here is ignored rather than thrown from the destructor.
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Returns the full path of the file it wrote.
  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return path_ / name;
  }
  std::string read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Returns the file names sorted, so listings compare equal whatever order the directory yields
  // them in.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// Without -o, the stem is the result's name plus "-report", or "A-vs-B-report" with a second run,
// in the result's directory. With -o, a .pdf, .png or .npy extension in any case is removed, and
// any other text is kept as given.
TEST(ReportOutputNames, StemFromTheOptionOrTheResultNames) {
  const struct {
    const char *result, *other, *requested, *stem;
  } cases[] = {
      // Without -o: never NAME.png (the picture tool's) nor the single-run
      // report of either input.
      {"d/run.dos3", "", "", "d/run-report"},
      {"d/run.dos3", "e/child.dos3", "", "d/run-vs-child-report"},
      {"d/odd", "", "", "d/odd-report"},
      // -o with or without an output's extension.
      {"run.dos3", "", "t", "t"},
      {"run.dos3", "", "t.pdf", "t"},
      {"run.dos3", "", "out/T.PDF", "out/T"},
      {"run.dos3", "", "t.png", "t"},
      {"run.dos3", "", "t.npy", "t"},
      {"run.dos3", "", "t.v2", "t.v2"},
      {"run.dos3", "", "t-regions.csv", "t-regions.csv"},
      {"run.dos3", "", ".pdf", ".pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reportStem(c.result, c.other, c.requested), fs::path(c.stem))
        << c.result << " " << c.other << " -o " << c.requested;
  // withSuffix appends to the file name rather than replacing its extension.
  EXPECT_EQ(withSuffix("d/t", "-regions.csv"), fs::path("d/t-regions.csv"));
  // The four inputs of a run lie beside its result file and share its stem.
  EXPECT_EQ(reportInputs("d/run.dos3"),
            (std::vector<fs::path>{"d/run.dos3", "d/run.sd3", "d/run.sdt3", "d/run.run.json"}));
}

// The message must start with the offending output's path. An input named through "sub/.." is
// matched by its normalised name even though it does not exist yet. A hard link is caught as the
// same file, and a symbolic link by where it points.
TEST(ReportOutputNames, AnOutputThatIsAnInputIsRefused) {
  const ScratchDirectory dir;
  const fs::path& d = dir.path();
  dir.write("run.dos3", "result");
  dir.write("run.sd3", "sd");
  fs::create_hard_link(d / "run.dos3", d / "linked.png");
  fs::create_symlink(d / "run.sd3", d / "pointing.pdf");
  fs::create_directories(d / "sub");
  const std::vector<fs::path> inputs = reportInputs(d / "run.dos3");
  const struct {
    fs::path output;
    const char* problem;  // "" when it may be written
  } cases[] = {
      {d / "run.dos3", "is an input of this report"},
      {d / "sub" / ".." / "run.sdt3", "is an input of this report"},  // not there yet: by name
      {d / "linked.png", "is the same file as the input"},
      {d / "pointing.pdf", "is an input of this report"},
      {d / "run.pdf", ""},
      {d / "run.dos3.pdf", ""},
  };
  for (const auto& c : cases) {
    const std::string problem = outputInputClash({d / "fine.csv", c.output}, inputs);
    // An empty problem text means the output may be written.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << c.output;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.output << ": " << problem;
      EXPECT_EQ(problem.rfind(c.output.string(), 0), 0u) << problem;
    }
  }
}

// A read-only file and a directory at a target path are both refused before anything is written,
// and the read-only file keeps its content.
TEST(ReportOutputFiles, RefusesTargetsThatMustNotBeReplaced) {
  const ScratchDirectory dir;
  dir.write("kept.pdf", "earlier report");
  fs::permissions(dir.path() / "kept.pdf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directories(dir.path() / "t.npy");
  const auto before = dir.listing();
  const struct {
    fs::path blocked;
    const char* problem;
  } cases[] = {{dir.path() / "kept.pdf", "is write-protected"}, {dir.path() / "t.npy", "is a directory"}};
  for (const auto& c : cases) {
    const std::string problem = writeAllOrNothing({{dir.path() / "new.csv", "a"}, {c.blocked, "b"}});
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.blocked.filename().string()), std::string::npos) << problem;
    EXPECT_EQ(dir.listing(), before) << c.problem;  // nothing written, not even the first
  }
  EXPECT_EQ(dir.read("kept.pdf"), "earlier report");
}

// A rename that fails at one chosen target, as a full disk or a vanished
// directory would.
RenameFunction failingAt(const std::string& name) {
  // Fails only for the target whose file name matches, setting errno as a failed rename would.
  // Every other rename goes through std::rename.
  return [name](const char* from, const char* to) {
    if (fs::path(to).filename() == name) {
      errno = EIO;
      return -1;
    }
    return std::rename(from, to);
  };
}

TEST(ReportOutputFiles, AFailedLaterRenamePutsTheEarlierReportBack) {
  const ScratchDirectory dir;
  // An earlier report's outputs, and files that are none of this report's.
  dir.write("t-regions.csv", "earlier csv");
  dir.write("t.pdf", "earlier pdf");
  // The parent process runs for as long as the test does, so a temporary carrying its id counts as
  // in use and must survive.
  const std::string live = temporaryResultName("t.png", long(::getppid()));  // another writer still running
  dir.write(live, "another process's temporary");
  dir.write("unrelated.txt", "kept");
  const auto before = dir.listing();

  const std::vector<OutputFile> files = {{dir.path() / "t-regions.csv", "new csv"},
                                         {dir.path() / "t-compare.csv", "new comparison"},
                                         {dir.path() / "t.pdf", "new pdf"},
                                         {dir.path() / "t.png", "new png"}};
  // A failure at each later target in turn must undo the renames already made. The earlier outputs
  // get their old content back, t-compare.csv (new in this report) disappears again, and the
  // foreign files are untouched.
  for (const char* failing : {"t-compare.csv", "t.pdf", "t.png"}) {
    const std::string problem = writeAllOrNothing(files, failingAt(failing));
    EXPECT_NE(problem.find(failing), std::string::npos) << problem;
    EXPECT_EQ(dir.listing(), before) << "failing at " << failing;
    EXPECT_EQ(dir.read("t-regions.csv"), "earlier csv");
    EXPECT_EQ(dir.read("t.pdf"), "earlier pdf");
    EXPECT_EQ(dir.read(live), "another process's temporary");
  }
  // Without an injected failure the same list succeeds, and the live temporary is still there
  // afterwards.
  EXPECT_EQ(writeAllOrNothing(files), "");
  EXPECT_EQ(dir.read("t-regions.csv"), "new csv");
  EXPECT_EQ(dir.read("t.png"), "new png");
  EXPECT_EQ(dir.listing(),
            (std::vector<std::string>{live, "t-compare.csv", "t-regions.csv", "t.pdf", "t.png", "unrelated.txt"}));
}

// Temporaries that temporaryResultName made for one of this report's outputs, carrying a process
// id that no longer runs, are deleted by the next write. Those of a live process, those of another
// output, and names that only resemble the pattern (".t.pdf.part-x", "t.pdf.part1") are left in
// place.
TEST(ReportOutputFiles, StaleTemporariesOfKilledReportsAreRemoved) {
  const ScratchDirectory dir;
  const long dead = 2147483646;  // above any process id
  const std::string stale[] = {temporaryResultName("t.pdf", dead), temporaryResultName("t.pdf.keep", dead)};
  const std::string kept[] = {temporaryResultName("t.pdf", long(::getppid())),  // its writer still runs
                              temporaryResultName("other.pdf", dead),           // not an output of this report
                              ".t.pdf.part-x", "t.pdf.part1"};
  for (const auto& name : stale) dir.write(name, "left behind");
  for (const auto& name : kept) dir.write(name, "left behind");
  EXPECT_EQ(writeAllOrNothing({{dir.path() / "t.pdf", "pdf"}}), "");
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  // This report's own temporaries are named so that the next report knows them.
  EXPECT_EQ(temporaryResultName("t.pdf", 42), ".t.pdf.part42");
}

// Seeds, the pairing of two runs and what the comparison table says of it.

TEST(RunRecordRunFacts, ModeSeedAndHistoriesRun) {
  // The seed is held as uint64_t, so the largest 64-bit value survives, which a double could not
  // represent exactly. A negative, fractional or quoted seed throws instead of being dropped.
  const RecordContent parallel =
      parseRunRecord(R"({"mode":"parallel","seed":18446744073709551615,"histories":{"requested":1e6,"run":999999}})");
  EXPECT_EQ(parallel.mode, "parallel");
  EXPECT_EQ(parallel.seed, std::optional<uint64_t>(18446744073709551615u));  // every bit of a 64-bit seed
  EXPECT_EQ(parallel.historiesRun, std::optional<double>(999999));
  const RecordContent exact = parseRunRecord(R"({"mode":"exact","seed":null,"histories":{"requested":1e6}})");
  EXPECT_EQ(exact.mode, "exact");
  EXPECT_FALSE(exact.seed);
  EXPECT_FALSE(exact.historiesRun);
  EXPECT_FALSE(parseRunRecord("{}").seed);
  // A seed that is no seed makes the record unusable rather than half read.
  for (const char* odd : {R"({"seed":-1})", R"({"seed":1.5})", R"({"seed":"1"})"})
    EXPECT_THROW(parseRunRecord(odd), std::runtime_error) << odd;
}

// Equal digests mean the same file, whatever the records say. Two exact-mode runs share one
// stream, and equal parallel seeds give SameSeed. A missing mode or seed on either side, or no
// digests, gives Unknown, while exact against parallel counts as Independent.
TEST(RunPairingOfTwoRuns, FromModesSeedsAndDigests) {
  const std::string a(64, 'a'), b(64, 'b');
  const struct {
    RunIdentity run, other;
    RunPairing pairing;
    const char* field;
  } cases[] = {
      {{"parallel", 1, a}, {"parallel", 2, b}, RunPairing::Independent, "independent"},
      {{"parallel", 7, a}, {"parallel", 7, b}, RunPairing::SameSeed, "same seed 7"},
      {{"parallel", 7, a}, {"parallel", 7, a}, RunPairing::SameFile, "same file"},
      {{"", std::nullopt, a}, {"", std::nullopt, a}, RunPairing::SameFile, "same file"},  // no records at all
      {{"exact", std::nullopt, a}, {"exact", std::nullopt, b}, RunPairing::SameStream, "same stream"},
      {{"exact", std::nullopt, a}, {"parallel", 1, b}, RunPairing::Independent, "independent"},
      {{"parallel", 1, a}, {"", std::nullopt, b}, RunPairing::Unknown, "unknown"},
      {{"parallel", std::nullopt, a}, {"parallel", 1, b}, RunPairing::Unknown, "unknown"},
      {{"", std::nullopt, ""}, {"", std::nullopt, ""}, RunPairing::Unknown, "unknown"},  // no digests either
  };
  for (const auto& c : cases) {
    const RunPairing pairing = pairingOf(c.run, c.other);
    EXPECT_EQ(pairing, c.pairing) << c.field;
    EXPECT_EQ(pairingField(pairing, c.run.seed), c.field);
  }
  // seedLines gives the lines the page prints for mode and seed: one or two, depending on what is
  // recorded.
  const struct {
    const char* mode;
    std::optional<uint64_t> seed;
    std::vector<std::string> lines;
  } seeds[] = {{"exact", std::nullopt, {"Mode: exact (single stream)"}},
               {"parallel", 18446744073709551615u, {"Mode: parallel", "Seed: 18446744073709551615"}},
               {"parallel", std::nullopt, {"Mode: parallel", "Seed: not recorded"}},
               {"", std::nullopt, {"Mode, seed: not recorded"}}};
  for (const auto& c : seeds) EXPECT_EQ(seedLines(c.mode, c.seed), c.lines) << c.mode;
}

TEST(RunPairingOfTwoRuns, CompareTableSaysHowTheRunsRelate) {
  // Each region in sampleTable has a relative σ of 0.001(r+1) / 0.11(r+1) ≈ 0.00909. Treating a
  // run and itself as independent gives √2 times that, 0.0128565, while SameFile gives exactly 0.
  const RegionTable table = sampleTable(true);
  // A run against itself: exactly 1 with no uncertainty, where the
  // propagation for independent runs would give sqrt(2) times the relative σ.
  const std::string same = compareCsv(table, table, RunPairing::SameFile, std::nullopt);
  EXPECT_NE(same.find("\ncentre,0.11,0.11,1,0,same file\n"), std::string::npos) << same;
  const std::string independent = compareCsv(table, table, RunPairing::Independent, 3);
  EXPECT_NE(independent.find("\ncentre,0.11,0.11,1,0.0128565,independent\n"), std::string::npos) << independent;
  const std::string seed = compareCsv(table, table, RunPairing::SameSeed, 3);
  EXPECT_EQ(seed.substr(0, seed.find('\n')), "region,total,other_total,ratio,ratio_sd,runs");
  // The header plus six rows, each ending in a newline.
  EXPECT_EQ(std::count(seed.begin(), seed.end(), '\n'), 7);
  std::istringstream rows(seed.substr(seed.find('\n') + 1));
  for (std::string row; std::getline(rows, row);) EXPECT_TRUE(row.ends_with(",same seed 3")) << row;
  // Equal figures only: the ratio of a run to itself is never made up.
  RegionTable other = table;
  other[0].total.value *= 2;
  // Passing true, as comparePage does for one file twice, does not zero the σ once the figures
  // differ.
  EXPECT_FALSE(ratioOf(table[0].total, other[0].total, true)->sd.value_or(0) == 0.0);
  EXPECT_EQ(ratioText(ratioOf(table[0].total, table[0].total, true)), "1.000 ± 0.000");
}

}  // namespace

// The page's definition of the regions: the chest phantoms' boxes as ever,
// a described phantom's discs in the report's axes (engine y is Z).
TEST(RegionDefinition, BoxesOrTheDescribedDiscs) {
  // A RunData without described discs gives the chest phantoms' box definitions. Discs are printed
  // with their size and their X, Z position to two decimals. An unread description names only its
  // regions. When none of centre, anterior and lateral exists, the first line says so.
  RunData chest;
  EXPECT_EQ(regionDefinitionLines(chest)[0],
            "Regions: centre |X|, |Z| < 1 cm; anterior |X| < 0.5 cm, 0.5 to 1.5 cm below the front surface; lateral "
            "|Z| < 0.5 cm, 0.5 to 1.5 cm inside the side;");
  EXPECT_EQ(regionDefinitionLines(chest)[1].substr(0, 63),
            "weighted = 1/3 centre + 2/3 of the mean of anterior and lateral");
  // Only the regions the phantom has; weighted from those.
  RunData described;
  // A RegionDisc's three numbers appear as X, Z and the size across, in that order, as the
  // expected text below shows.
  described.regionDiscs[0] = RegionDisc{0, 0, 1};
  described.regionDiscs[2] = RegionDisc{14.9429, 1.3073, 1};
  described.regions[std::size_t(Region::Anterior)].present = false;
  described.regions[std::size_t(Region::Lung)].present = false;
  EXPECT_EQ(regionDefinitionLines(described)[0],
            "Regions: centre a disc 1.00 cm across at X 0.00, Z 0.00 cm; lateral a disc 1.00 cm across at X 14.94, Z "
            "1.31 cm;");
  EXPECT_EQ(regionDefinitionLines(described)[1].substr(0, 40), "weighted = 1/3 centre + 2/3 lateral (the");
  // A description that could not be read: its own regions are named, never
  // the chest phantoms' boxes in their place.
  RunData unread;
  unread.described = true;
  unread.descriptionFile = "head.json";
  unread.regions[std::size_t(Region::Anterior)].present = false;
  EXPECT_EQ(regionDefinitionLines(unread)[0],
            "Regions: centre, lateral as head.json defines them (not read, so not shown);");
  RunData none;
  for (Region r : {Region::Centre, Region::Anterior, Region::Lateral, Region::Weighted})
    none.regions[std::size_t(r)].present = false;
  EXPECT_EQ(regionDefinitionLines(none)[0],
            "Regions: no centre, anterior or lateral region (the description gives none);");
  EXPECT_EQ(regionDefinitionLines(none)[1].substr(0, 8), "lung and");
}
