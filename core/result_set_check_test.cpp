/*
 * Tests how a result file's run record and its uncertainty companions are accepted or refused,
 * from pure digest decisions up to files on disk. decideResultSet is checked on digests alone,
 * parseRecordText on record text, and a fixture writes a whole set into a temporary directory per
 * test. That fixture drives the real order of calls: checkResultSet reads the files and decides,
 * then loadUncertainty reads the kept bytes into a DoseCube. A last test checks applyPrimaryBound
 * on a hand-filled cube.
 */
#include "result_set_check.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

#include "file_digest.h"
#include "result_file_fixture.h"
#include "uncertainty.h"

namespace {

namespace fs = std::filesystem;

// Digests as the decision sees them; only equality matters.
const std::string kResult(64, 'a');
// Only equality matters here, so kSd, kSdTotal and kOther just need to differ from kResult and
// from each other; kOther plays a digest that the record does not hold for that role.
const std::string kSd(64, 'b');
const std::string kSdTotal(64, 'c');
const std::string kOther(64, 'd');

// Builds record text from raw JSON members followed by a "files" list; every entry carries file
// "x", so the decision must go by role and digest only. The notices still name adult.sd3, which
// shows the names come from the result name given to decideResultSet. For example, record(kV2,
// {{"result", kResult}}) gives
// {"record_version":2,"files":[{"role":"result","file":"x","sha256":kResult}]}.
std::string record(const std::string& members, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string list;
  // A comma goes before every entry but the first, so an empty list gives "files":[].
  for (const auto& [role, digest] : files)
    list +=
        std::string(list.empty() ? "" : ",") + R"({"role":")" + role + R"(","file":"x","sha256":")" + digest + "\"}";
  // `members` goes right before "files", so every member fragment must end in a comma, as kV2
  // does.
  return "{" + members + R"("files":[)" + list + "]}";
}

const std::string kV2 = R"("record_version":2,)";

// Each row sets the record text and the two companion digests, then states the verdict's three
// flags and a fragment that the notice must contain.
TEST(ResultSetDecision, CompanionsOnlyWithARecordThatNamesThemAndTheResult) {
  const std::string parallel =
      record(kV2 + R"("mode":"parallel",)", {{"sd", kSd}, {"sd_total", kSdTotal}, {"result", kResult}});
  const std::string exact = record(kV2 + R"("mode":"exact",)", {{"result", kResult}});
  const struct {
    const char* what;
    std::optional<std::string> record;
    std::optional<std::string> sd, sdTotal;
    bool recordUsed, useSd, useSdTotal;
    std::string notice;  // "" when none; otherwise a part it must hold
  } cases[] = {
      {"nothing beside the result", std::nullopt, std::nullopt, std::nullopt, false, false, false, ""},
      {"the whole set", parallel, kSd, kSdTotal, true, true, true, ""},
      {"exact record alone", exact, std::nullopt, std::nullopt, true, false, false, ""},
      {"stale companions beside an exact result", exact, kSd, kSdTotal, true, false, false,
       "Uncertainty not shown: adult.sd3 belongs to another run (its digest is not in adult.run.json); adult.sdt3 "
       "belongs to another run (its digest is not in adult.run.json)."},
      {"tampered sd3", parallel, kOther, kSdTotal, true, false, true,
       "Uncertainty not shown: adult.sd3 belongs to another run"},
      {"tampered sdt3 only", parallel, kSd, kOther, true, true, false,
       "Uncertainty of the total dose not shown: adult.sdt3 belongs to another run"},
      {"named companion missing", parallel, kSd, std::nullopt, true, true, false,
       "Uncertainty of the total dose not shown: adult.sdt3, named in adult.run.json, is missing."},
      {"unreadable companion", parallel, std::string(), kSdTotal, true, false, true, "adult.sd3 cannot be read"},
      {"companions without a record", std::nullopt, kSd, kSdTotal, false, false, false,
       "Uncertainty not shown: nothing shows that adult.sd3 and adult.sdt3 belong to adult.dos3."},
      {"record of another result", record(kV2, {{"sd", kSd}, {"sd_total", kSdTotal}, {"result", kOther}}), kSd,
       kSdTotal, false, false, false, "Run record adult.run.json not used: it was written for another result file."},
      {"record without a result entry", record(kV2, {{"sd", kSd}}), kSd, std::nullopt, false, false, false,
       "it was written for another result file"},
      {"older record without version", R"({"estimator":"analog","regions":[]})", kSd, std::nullopt, false, false, false,
       "Run record adult.run.json not used: it is from an older engine version without file digests. Uncertainty "
       "not shown: nothing shows that adult.sd3 belongs to adult.dos3."},
      {"older record, nothing else", R"({"estimator":"analog"})", std::nullopt, std::nullopt, false, false, false,
       "older engine version without file digests"},
      {"newer record version", record(R"("record_version":3,)", {{"result", kResult}}), std::nullopt, std::nullopt,
       false, false, false, "its version 3 is not one this program reads"},
      {"malformed record", "{\"files\": [", kSd, kSdTotal, false, false, false,
       "Run record adult.run.json not used: it is not JSON"},
  };
  // The result digest is always kResult, so a record counts as written for this result only when
  // its "result" entry holds kResult.
  for (const auto& c : cases) {
    SetDigests set;
    set.result = kResult;
    set.record = c.record;
    set.sd = c.sd;
    set.sdTotal = c.sdTotal;
    const SetVerdict verdict = decideResultSet("adult.dos3", set);
    EXPECT_EQ(verdict.record.has_value(), c.recordUsed) << c.what;
    EXPECT_EQ(verdict.useSd, c.useSd) << c.what;
    EXPECT_EQ(verdict.useSdTotal, c.useSdTotal) << c.what;
    // No notice must be exactly empty, while an expected notice is matched as a substring, so rows
    // give only the part that matters.
    if (c.notice.empty())
      EXPECT_EQ(verdict.notice, "") << c.what;
    else
      EXPECT_NE(verdict.notice.find(c.notice), std::string::npos) << c.what << ": " << verdict.notice;
    // Each notice must stay on one line, however many reasons it joins.
    EXPECT_EQ(verdict.notice.find('\n'), std::string::npos) << c.what;
  }

  // A record that cannot be read at all (a directory of that name, say).
  SetDigests unreadable;
  unreadable.result = kResult;
  unreadable.recordProblem = "is not a regular file";
  EXPECT_EQ(decideResultSet("adult.dos3", unreadable).notice,
            "Run record adult.run.json not used: is not a regular file.");
}

TEST(RunRecordText, ReadsWhatReadersUse) {
  // The seed is the largest uint64_t, which a double cannot hold exactly, so this checks that the
  // seed is read as a whole number.
  const RecordParse parse = parseRecordText(
      R"({"record_version":2,"mode":"parallel","seed":18446744073709551615,"estimator":"track-length",
          "histories":{"requested":1e6,"run":1000000},"conditions":{"result_name":"a.dos3"},
          "files":[{"role":"result","file":"a.dos3","sha256":")" +
      kResult + R"("}],"regions":[]})");
  ASSERT_TRUE(parse.record) << parse.problem;
  const RecordContent& r = *parse.record;
  EXPECT_EQ(r.version, 2);
  EXPECT_EQ(r.mode, "parallel");
  EXPECT_EQ(r.seed, std::optional<uint64_t>(18446744073709551615u));
  EXPECT_EQ(r.estimator, "track-length");
  // "requested" is written as 1e6 and "run" as 1000000, and both must come out as the same value.
  EXPECT_EQ(r.historiesRequested, 1e6);
  EXPECT_EQ(r.historiesRun, 1e6);
  EXPECT_EQ(r.digestOf("result"), kResult);
  // A role the record does not list gives an empty digest.
  EXPECT_EQ(r.digestOf("sd"), "");
  // An empty "regions" list reads as no regions.
  EXPECT_FALSE(r.regions);

  // The provenance members as the engine writes them.
  const RecordParse engine = parseRecordText(
      R"({"record_version":2,"target_uncertainty":{"percent":1.5,"measure":"m","reached":1.4,"ended_by":"target"},
          "air_kerma_per_history":{"kev_per_g":2.5e-3,"gy":4.0e-16}})");
  ASSERT_TRUE(engine.record) << engine.problem;
  EXPECT_EQ(engine.record->targetUncertainty, std::optional<double>(1.5));
  EXPECT_EQ(engine.record->airKermaPerHistory, std::optional<double>(2.5e-3));
  // A record without these members leaves both unset.
  EXPECT_FALSE(r.targetUncertainty);
  EXPECT_FALSE(r.airKermaPerHistory);

  // A description named in bytes that are not UTF-8: the record holds U+FFFD
  // in the text and the exact bytes in "_hex", which the reader takes, so that
  // the description can be found and its digest looked up.
  const RecordParse bytes = parseRecordText(
      R"({"record_version":2,"options":{"phantom":"\ufffd.json","phantom_hex":"ff2e6a736f6e"},
          "inputs":[{"file":"\ufffd.json","file_hex":"ff2e6a736f6e","sha256":")" +
      kResult + R"("},{"file":"\ufffd.dat","file_hex":"f","sha256":"x"}]})");
  ASSERT_TRUE(bytes.record) << bytes.problem;
  EXPECT_EQ(bytes.record->phantom, "\xff.json");
  // The digest is found under the decoded bytes, not under the U+FFFD text.
  EXPECT_EQ(bytes.record->inputDigestOf("\xff.json"), kResult);
  // "f" has an odd length, so its hex is refused and the file name stays as the UTF-8 bytes of
  // U+FFFD followed by ".dat".
  EXPECT_EQ(bytes.record->inputs.at(1).file, "\xef\xbf\xbd.dat") << "malformed hex: the text as written";

  // A computed primary's bound, as the engine writes it; anything that is not
  // a fraction of at least 0 is no bound.
  const struct {
    const char* primary;
    std::optional<double> bound;
  } bounds[] = {
      {R"({"method":"quadrature","relative_error":0.004,"relative_error_bound":0.021})", 0.021},
      {R"({"method":"quadrature","relative_error":0.004})", std::nullopt},
      {R"({"method":"quadrature","relative_error_bound":-0.1})", std::nullopt},
      {R"({"method":"quadrature","relative_error_bound":"2 %"})", std::nullopt},
      {R"({"method":"histories"})", std::nullopt},
  };
  // Each primary object is wrapped in a minimal version-2 record. primaryBoundStated must agree
  // with whether a bound was read: a missing, negative or text bound gives none, and so does a
  // "histories" method without one.
  for (const auto& b : bounds) {
    const RecordParse bound = parseRecordText(std::string(R"({"record_version":2,"primary":)") + b.primary + "}");
    ASSERT_TRUE(bound.record) << bound.problem;
    EXPECT_EQ(bound.record->primaryErrorBound, b.bound) << b.primary;
    EXPECT_EQ(primaryBoundStated(*bound.record), b.bound.has_value()) << b.primary;
  }

  // A null seed reads as absent, and a record without "histories" has no run count.
  const RecordParse exact = parseRecordText(R"({"record_version":2,"mode":"exact","seed":null,"files":[]})");
  ASSERT_TRUE(exact.record) << exact.problem;
  EXPECT_FALSE(exact.record->seed);
  EXPECT_FALSE(exact.record->historiesRun);
}

// Each text must give no record and a problem that contains the stated phrase, without throwing.
// Numbers beyond double range, wrong JSON types, an uppercase 64-character digest and invalid
// UTF-8 inside a string are all refused.
TEST(RunRecordText, MalformedTextGivesAReasonAndNeverThrows) {
  const struct {
    std::string text, problem;
  } cases[] = {
      {"", "it is not JSON"},
      {"{\"files\": [", "it is not JSON"},
      {"[1, 2]", "it is not a JSON object"},
      {R"({"histories":{"run":1e999}})", "beyond the range"},
      {R"({"regions":[{"region":"centre","total":-1e400}]})", "beyond the range"},
      {R"({"record_version":"2"})", "\"record_version\" is not a whole number"},
      {R"({"record_version":2.5})", "\"record_version\" is not a whole number"},
      {R"({"seed":-1})", "\"seed\" is not a whole number from 0 up"},
      {R"({"seed":"1"})", "\"seed\" is not a whole number from 0 up"},
      {R"({"mode":7})", "\"mode\" is not text"},
      {R"({"histories":[1]})", "\"histories\" is not an object"},
      {R"({"histories":{"run":"many"}})", "\"histories\": \"run\" is not a finite number"},
      {R"({"files":{}})", "\"files\" is not a list"},
      {R"({"files":[3]})", "a \"files\" entry is not an object"},
      {R"({"files":[{"role":"result","sha256":"ABC"}]})", "the digest of \"result\" is not 64"},
      {R"({"files":[{"role":"result","sha256":")" + std::string(64, 'A') + "\"}]}", "the digest of \"result\""},
      {R"({"regions":5})", "\"regions\" is not a list"},
      {R"({"regions":[{"region":"spleen","total":1,"primary":1,"scattered":0}]})", "unknown region \"spleen\""},
      {R"({"regions":[{"region":"centre","total":1,"primary":1,"scattered":0,"total_sd":-0.1}]})",
       "\"total_sd\" is not a number from 0 up"},
      {"{\"mode\":\"\xff\"}", "it is not JSON"},
  };
  for (const auto& c : cases) {
    RecordParse parse;
    // The parse is assigned inside EXPECT_NO_THROW, so a throw fails the case and leaves the
    // default RecordParse for the checks below.
    EXPECT_NO_THROW(parse = parseRecordText(c.text)) << c.text;
    EXPECT_FALSE(parse.record) << c.text;
    EXPECT_NE(parse.problem.find(c.problem), std::string::npos) << c.text << ": " << parse.problem;
  }
}

// The result's values: kind 1 falls with column and the other kinds rise with row; the third index
// is ignored.
double dose(int kind, int column, int, int row) { return kind == 1 ? 0.5 - 0.001 * column : 0.1 + 0.0001 * row; }
// Kind 1 sigma cycles with column mod 5 through 0.002 to 0.010; other kinds are 0.001 everywhere.
double sigma(int kind, int column, int, int) { return kind == 1 ? 0.002 * (1 + column % 5) : 0.001; }
// A total sigma that differs per cell, 0.0001 × (column + slab + row), so the test can tell it
// apart from a quadrature of the planes.
double totalSigma(int column, int slab, int row) { return 0.0001 * (column + slab + row); }

// A parallel run's set on disk, written as the engine would.
class ResultSetOnDisk : public ::testing::Test {
 protected:
  // The three texts are built once per suite and held through static pointers until
  // TearDownTestSuite deletes them.
  static void SetUpTestSuite() {
    result = new std::string(resultFileText(adultHeader(), dose));
    sd = new std::string(resultFileText(adultHeader(), sigma));
    sdTotal = new std::string(totalUncertaintyText(adultHeader(), totalSigma));
  }
  static void TearDownTestSuite() {
    delete result;
    delete sd;
    delete sdTotal;
  }
  void SetUp() override {
    // The directory name joins the process id and the test name, so tests and concurrent runs do
    // not share files; it is cleared first in case a prior run left it behind.
    dir = fs::temp_directory_path() / ("result_set_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The record's entries are made from the very texts written, so their digests always match, even
  // for damaged companions.
  void writeSet(const std::string& sdText, const std::string& sdTotalText) {
    writeTextFile(dir / "adult.dos3", *result);
    writeTextFile(dir / "adult.sd3", sdText);
    writeTextFile(dir / "adult.sdt3", sdTotalText);
    writeTextFile(dir / "adult.run.json", setRecordText({{"sd", "adult.sd3", sdText},
                                                         {"sd_total", "adult.sdt3", sdTotalText},
                                                         {"result", "adult.dos3", *result}}));
  }

  fs::path dir;
  static std::string *result, *sd, *sdTotal;
};
std::string* ResultSetOnDisk::result = nullptr;
std::string* ResultSetOnDisk::sd = nullptr;
std::string* ResultSetOnDisk::sdTotal = nullptr;

// An untouched set must pass the check and load both parts with no notice.
TEST_F(ResultSetOnDisk, TheTotalsUncertaintyComesFromItsOwnFile) {
  writeSet(*sd, *sdTotal);
  const ResultSetCheck check = checkResultSet(dir / "adult.dos3", *result);
  EXPECT_EQ(check.verdict.notice, "");
  ASSERT_TRUE(check.verdict.useSd && check.verdict.useSdTotal);
  DoseCube cube;
  const UncertaintyLoad load = loadUncertainty(check, *result, cube);
  EXPECT_TRUE(load.cells && load.total) << load.notice;
  EXPECT_EQ(load.notice, "");
  // The cube must hold the value as printed in the file, so the expected value goes through
  // fortranE93 rather than sigma() directly.
  EXPECT_DOUBLE_EQ(cube.at(1, 53, 4, 20), std::stod(fortranE93(sigma(1, 53, 4, 20))));
  EXPECT_DOUBLE_EQ(cube.at(2, 160, 20, 110), 0.001);
  // Not the quadrature of the two planes: the total's own value.
  EXPECT_DOUBLE_EQ(cube.at(0, 53, 4, 20), std::stod(fortranE93(totalSigma(53, 4, 20))));
  // Here 0.0001 × (1 + 1 + 1) gives 0.0003, which no combination of the 0.002 and 0.001 planes
  // would give.
  EXPECT_DOUBLE_EQ(cube.at(0, 1, 1, 1), 0.0003);
}

TEST_F(ResultSetOnDisk, DamagedCompanionsOfTheRunAreNotUsed) {
  // Files that the record names (the engine would never write them): the
  // digest matches, the strict reading still refuses them.
  std::string negative = *sd;
  negative.replace(skipLines(negative, 7) + 9 * 4, 9, "-.100E-02");
  std::string otherHeader = *sdTotal;
  // Changes the first "60.0" in the header, so the sdt3 no longer starts with the result's header.
  otherHeader.replace(otherHeader.find("60.0"), 4, "70.0");
  std::string negativeTotal = *sdTotal;
  negativeTotal.replace(sdTotal->size() - 11, 9, "-.300E-03");  // the last value
  // Removing 1442 bytes makes the file fail the exact-size check, and the notice states both
  // lengths.
  std::string shortTotal = sdTotal->substr(0, sdTotal->size() - 1442);
  std::string infinite = *sdTotal;
  infinite.replace(skipLines(infinite, 7) + 1442 * 3, 9, "  .1E+999");
  const struct {
    const char* what;
    std::string sd, sdTotal;
    bool cells, total;
    std::string notice;
  } cases[] = {
      {"negative sigma", negative, *sdTotal, false, true,
       "Uncertainty not shown: adult.sd3: line 8: \"-.100E-02\" is not a number from 0 up."},
      {"negative total", *sd, negativeTotal, true, false, "adult.sdt3: line 2207: \"-.300E-03\" is not a number"},
      {"total of another header", *sd, otherHeader, true, false,
       "Uncertainty of the total dose not shown: adult.sdt3: its header (the first 7 lines) differs"},
      {"short total", *sd, shortTotal, true, false,
       "adult.sdt3: is " + std::to_string(kTotalUncertaintyFileBytes - 1442) + " bytes long, not " +
           std::to_string(kTotalUncertaintyFileBytes)},
      {"infinite total", *sd, infinite, true, false, "adult.sdt3: line 11: \".1E+999\" is not a"},
  };
  for (const auto& c : cases) {
    writeSet(c.sd, c.sdTotal);
    const ResultSetCheck check = checkResultSet(dir / "adult.dos3", *result);
    // Digests match, so the verdict has no notice; the refusal comes only from loadUncertainty's
    // strict reading.
    EXPECT_EQ(check.verdict.notice, "") << c.what;
    DoseCube cube;
    const UncertaintyLoad load = loadUncertainty(check, *result, cube);
    EXPECT_EQ(load.cells, c.cells) << c.what;
    EXPECT_EQ(load.total, c.total) << c.what;
    EXPECT_NE(load.notice.find(c.notice), std::string::npos) << c.what << ": " << load.notice;
    // What is not loaded is unknown, never a stale or zero sigma.
    EXPECT_EQ(std::isnan(cube.at(1, 1, 1, 1)), !c.cells) << c.what;
    EXPECT_EQ(std::isnan(cube.at(0, 1, 1, 1)), !c.total) << c.what;
  }
}

TEST_F(ResultSetOnDisk, CompanionsAreCheckedAsReadAndKeptAsChecked) {
  writeSet(*sd, *sdTotal);
  // One byte of the sd3 changed after the run: not this run's any more.
  std::string tampered = *sd;
  // A single byte of the first value line is changed after the record was written, so the sd3
  // digest no longer matches.
  tampered[skipLines(tampered, 7) + 3] = '2';
  writeTextFile(dir / "adult.sd3", tampered);
  ResultSetCheck check = checkResultSet(dir / "adult.dos3", *result);
  EXPECT_FALSE(check.verdict.useSd);
  // A refused companion keeps no bytes, while an accepted one keeps exactly what was read.
  EXPECT_TRUE(check.sdBytes.empty());
  EXPECT_TRUE(check.verdict.useSdTotal);
  EXPECT_EQ(check.sdTotalBytes, *sdTotal);
  EXPECT_NE(check.verdict.notice.find("adult.sd3 belongs to another run"), std::string::npos);

  // The result as read is what the record must name: another result's bytes
  // do not match the record, even under the same name.
  writeSet(*sd, *sdTotal);
  const std::string otherResult = resultFileText(adultHeader(), sigma);
  // The bytes passed in differ from the file on disk, and the decision goes by the passed bytes,
  // so the record is refused and both companions with it.
  check = checkResultSet(dir / "adult.dos3", otherResult);
  EXPECT_FALSE(check.verdict.record);
  EXPECT_FALSE(check.verdict.useSd || check.verdict.useSdTotal);
  EXPECT_NE(check.verdict.notice.find("written for another result file"), std::string::npos);

  // A directory in place of the record.
  fs::remove(dir / "adult.run.json");
  // A directory under the record's name must be reported as a problem, not read.
  fs::create_directory(dir / "adult.run.json");
  check = checkResultSet(dir / "adult.dos3", *result);
  EXPECT_NE(check.verdict.notice.find("Run record adult.run.json not used: is not a regular file."), std::string::npos)
      << check.verdict.notice;
}

TEST_F(ResultSetOnDisk, AResultAloneNeedsNoNotice) {
  writeTextFile(dir / "plain.dos3", *result);
  // A result with no record and no companions must give no notice and load nothing.
  const ResultSetCheck check = checkResultSet(dir / "plain.dos3", *result);
  EXPECT_EQ(check.verdict.notice, "");
  DoseCube cube;
  const UncertaintyLoad load = loadUncertainty(check, *result, cube);
  EXPECT_FALSE(load.any());
  EXPECT_EQ(load.notice, "");
}

}  // namespace

namespace {

// The primary's stated bound replaces its cells' own errors where the
// record bounds them (at least 1 % of the largest primary dose) and states
// nothing below; the other kinds keep theirs.
TEST(PrimaryBound, AppliesWhereTheRecordBoundsTheCells) {
  // The largest primary dose is 0.8, so the 1 % line is 0.008. With a bound of 0.02: 0.8 gives
  // 0.016, 0.0081 gives 0.000162, and 0.0079 and the zero-dose cells give NaN. Kinds 0 and 2 keep
  // the filled 0.003.
  DoseCube dose;
  DoseCube sd;
  std::fill(sd.values.begin(), sd.values.end(), 0.003);
  dose.at(1, 1, 1, 1) = 0.8;     // the largest primary dose
  dose.at(1, 2, 1, 1) = 0.0081;  // just above 1 % of it
  dose.at(1, 3, 1, 1) = 0.0079;  // just below
  dose.at(2, 3, 1, 1) = 0.5;     // scattered dose
  applyPrimaryBound(dose, 0.02, sd);
  EXPECT_DOUBLE_EQ(sd.at(1, 1, 1, 1), 0.016);
  EXPECT_DOUBLE_EQ(sd.at(1, 2, 1, 1), 0.000162);
  EXPECT_TRUE(std::isnan(sd.at(1, 3, 1, 1)));
  EXPECT_TRUE(std::isnan(sd.at(1, 4, 1, 1))) << "no dose: nothing bounded";
  EXPECT_EQ(sd.at(2, 3, 1, 1), 0.003);
  EXPECT_EQ(sd.at(0, 1, 1, 1), 0.003);
}

}  // namespace
