// A result is written and replaced as one set: companions of another run never
// stay beside it, a failed write leaves the earlier set as it was, and one
// name is written by one run at a time.
#include "result_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "file_digest.h"
#include "result_name.h"
#include "run_record.h"
#include "test_fixtures.h"

namespace {

using nlohmann::json;

using Outcome = fixtures::ShellOutcome;
const auto run = &fixtures::runInDirectory;

const std::string kMorvek = "'" MORVEK_PATH "'";
const std::string kParallel = kMorvek + " --yes --threads 2 --seed 3 < /dev/null";
const std::string kExact = kMorvek + " < /dev/null";

// The role -> digest map of a record's "files".
std::map<std::string, std::string> digestsOf(const json& record) {
  std::map<std::string, std::string> digests;
  for (const json& file : record["files"]) digests[file["role"]] = file["sha256"];
  return digests;
}

std::string digest(const fixtures::TempDir& dir, const char* name) { return sha256OfFile((dir / name).string()); }

TEST(ResultSet, CompanionNamesFollowTheResultName) {
  const ResultSetNames n = resultSetNames("demo.dos3");
  EXPECT_EQ(n.all(), (std::vector<std::string>{"demo.dos3", "demo.sd3", "demo.sdt3", "demo.run.json"}));
  EXPECT_EQ(resultSetNames("demo").totalUncertainty, "demo.sdt3");
  EXPECT_EQ(resultSetNames("a.dos3.dos3").record, "a.dos3.run.json");
}

// Each run's record vouches, by digest, for exactly the files that run wrote;
// an exact run after a parallel run of the same name removes the parallel
// run's uncertainty instead of leaving it beside the new result.
TEST(ResultSet, EachRunWritesAWholeSetAndTheExactModeRemovesStaleCompanions) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 20000});
  const Outcome parallel = run(dir, kParallel);
  ASSERT_EQ(parallel.status, 0) << parallel.err;
  EXPECT_NE(parallel.out.find("to test.dos3, test.sd3, test.sdt3, test.run.json"), std::string::npos);
  json record = json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["record_version"], 2);
  EXPECT_EQ(record["mode"], "parallel");
  EXPECT_EQ(record["seed"], 3);
  EXPECT_EQ(digestsOf(record), (std::map<std::string, std::string>{{"result", digest(dir, "test.dos3")},
                                                                    {"sd", digest(dir, "test.sd3")},
                                                                    {"sd_total", digest(dir, "test.sdt3")}}));
  const std::string sdt = fixtures::readBytes(dir / "test.sdt3");
  EXPECT_EQ(sdt.size(), kTotalUncertaintyFileBytes);
  EXPECT_EQ(sdt.substr(0, kResultHeaderBytes), fixtures::readBytes(dir / "test.dos3").substr(0, kResultHeaderBytes));

  const Outcome exact = run(dir, kExact);
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "test.sd3"));
  EXPECT_FALSE(std::filesystem::exists(dir / "test.sdt3"));
  record = json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["mode"], "exact");
  EXPECT_TRUE(record["seed"].is_null());
  EXPECT_EQ(digestsOf(record), (std::map<std::string, std::string>{{"result", digest(dir, "test.dos3")}}));
  EXPECT_EQ(record["conditions"]["phantom_code"], 1);
  EXPECT_EQ(record["histories"]["run"].get<int64_t>() > 0, true);
  EXPECT_FALSE(std::filesystem::exists(dir / ".test.dos3.lock")) << "the claim ends with the run";
}

// Any member of the set that could not be replaced (or, for the exact mode,
// removed) stops the run before its banner, so no run is spent on a result
// that cannot be saved.
TEST(ResultSet, AMemberThatCannotBeReplacedStopsTheRunBeforeItsBanner) {
  for (const char* member : {"test.dos3", "test.sd3", "test.sdt3", "test.run.json"})
    for (const bool protect : {false, true})
      for (const std::string& command : {kExact, kParallel}) {
        fixtures::TempDir dir;
        fixtures::writeInputSet(dir.path(), {.historyCount = 2000});
        if (protect) {
          fixtures::writeLines(dir / member, {"kept"});
          std::filesystem::permissions(dir / member, std::filesystem::perms::owner_read);
        } else {
          std::filesystem::create_directory(dir / member);
        }
        const Outcome o = run(dir, command);
        const std::string name = std::string(member) + (protect ? " write-protected" : " a directory") + ", " +
                                 (command == kExact ? "exact" : "parallel");
        EXPECT_EQ(o.status, 1) << name << ": " << o.err;
        EXPECT_EQ(o.out.find("Monte Carlo Simulation"), std::string::npos) << name;
        EXPECT_NE(o.err.find(member), std::string::npos) << name << ": " << o.err;
        EXPECT_EQ(std::filesystem::exists(dir / "test.dos3"), std::string(member) == "test.dos3") << name;
      }
}

// A second run of the same name in the same directory is refused before its
// banner while the first holds the name; another name is free.
TEST(ResultSet, OneRunAtATimePerResultName) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 2000});
  std::string problem;
  {
    const auto held = ResultLock::acquire(dir.str(), "test.dos3", problem);
    ASSERT_TRUE(held) << problem;
    EXPECT_FALSE(ResultLock::acquire(dir.str(), "test.dos3", problem));
    EXPECT_NE(problem.find("another run is writing test.dos3"), std::string::npos) << problem;
    EXPECT_TRUE(ResultLock::acquire(dir.str(), "other.dos3", problem)) << problem;
    // Asked from outside, the held name names its holder, and the asking
    // takes nothing: the claim stays the holder's.
    EXPECT_EQ(resultNameHolder(dir.str(), "test.dos3"), std::to_string(getpid()));
    EXPECT_EQ(resultNameHolder(dir.str(), "never.dos3"), std::nullopt);
    EXPECT_FALSE(ResultLock::acquire(dir.str(), "test.dos3", problem));
    for (const std::string& command : {kExact, kParallel}) {
      const Outcome o = run(dir, command);
      EXPECT_EQ(o.status, 1) << command;
      EXPECT_NE(o.err.find("another run is writing test.dos3"), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("process " + std::to_string(getpid())), std::string::npos) << o.err;
      EXPECT_EQ(o.out.find("Monte Carlo Simulation"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ".test.dos3.lock"));
  EXPECT_EQ(resultNameHolder(dir.str(), "test.dos3"), std::nullopt);
  // A lock file whose holder ended without removing it holds nothing.
  std::ofstream(dir / ".test.dos3.lock") << "999999\n";
  EXPECT_EQ(resultNameHolder(dir.str(), "test.dos3"), std::nullopt);
  EXPECT_EQ(run(dir, kExact).status, 0);
}

// Two engines started together on one name: one writes its whole set, the
// other is refused; the set on disk is never a mixture of the two.
TEST(ResultSet, ConcurrentRunsOfOneNameNeverMixTheirFiles) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 20000});
  const std::string a = kMorvek + " --yes --threads 1 --seed 1 < /dev/null > a.out 2> a.err; echo $? > a.status";
  const std::string b = kMorvek + " --yes --threads 1 --seed 2 < /dev/null > b.out 2> b.err; echo $? > b.status";
  ASSERT_EQ(run(dir, "{ (" + a + ") & (" + b + ") & wait; }").status, 0);
  const int sa = std::stoi(fixtures::readBytes(dir / "a.status"));
  const int sb = std::stoi(fixtures::readBytes(dir / "b.status"));
  EXPECT_TRUE((sa == 0 && sb == 1) || (sa == 1 && sb == 0)) << sa << " " << sb;
  const json record = json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["seed"], sa == 0 ? 1 : 2);
  EXPECT_EQ(digestsOf(record), (std::map<std::string, std::string>{{"result", digest(dir, "test.dos3")},
                                                                    {"sd", digest(dir, "test.sd3")},
                                                                    {"sd_total", digest(dir, "test.sdt3")}}));
}

// A set that cannot be completed replaces nothing: the earlier set stays as
// it was, byte for byte, and the outcome says nothing was replaced.
TEST(ResultSet, AFailedWriteLeavesTheEarlierSetUntouched) {
  fixtures::TempDir dir;
  const std::vector<SetFile> earlier = {{"r.sd3", "old sd"}, {"r.dos3", "old dose"}, {"r.run.json", "old record"}};
  ASSERT_EQ(writeResultSet(dir.str(), earlier, {}).error, "");
  // The last file's temporary cannot be created: its name is taken by a directory.
  std::filesystem::create_directory(dir / temporaryResultName("r.run.json", getpid()));
  const SetWriteOutcome failed =
      writeResultSet(dir.str(), {{"r.sd3", "new sd"}, {"r.dos3", "new dose"}, {"r.run.json", "new record"}}, {});
  EXPECT_NE(failed.error, "");
  EXPECT_TRUE(failed.replaced.empty());
  for (const SetFile& file : earlier) EXPECT_EQ(fixtures::readBytes(dir / file.name), file.bytes) << file.name;
  std::filesystem::remove(dir / temporaryResultName("r.run.json", getpid()));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// Names are bytes: cp932 result and spectrum names and any argument bytes give
// valid JSON that keeps the exact bytes.
TEST(ResultSet, TheRecordKeepsNamesThatAreNotUtf8) {
  RunRecord r;
  const std::string cp932 = "\x8c\x8b\x89\xca.dos3";  // 結果.dos3 in cp932
  RunConditions c{};
  std::fill(c.spectrumName.begin(), c.spectrumName.end(), ' ');
  std::fill(c.resultName.begin(), c.resultName.end(), ' ');
  std::copy(cp932.begin(), cp932.end(), c.resultName.begin());
  c.spectrumName[0] = '\xff';
  r.conditions = c;
  r.arguments = {"--threads", "2", "\x82\xa0"};
  r.files = {{"result", cp932, std::string(64, 'a')}};
  const json j = json::parse(formatRunRecord(r));  // throws if not valid JSON
  EXPECT_EQ(j["conditions"]["result_name_hex"], "8c8b89ca2e646f7333");
  EXPECT_EQ(j["conditions"]["spectrum_name_hex"], "ff");
  EXPECT_EQ(j["files"][0]["file_hex"], "8c8b89ca2e646f7333");
  EXPECT_EQ(j["arguments_hex"], json::array({nullptr, nullptr, "82a0"}));
  EXPECT_FALSE(j["conditions"].contains("phantom_code_hex"));
  const json plain = json::parse(formatRunRecord(RunRecord{}));
  EXPECT_FALSE(plain.contains("arguments_hex"));
}

TEST(ResultSet, MorvekWithACp932ResultNameWritesItsWholeSet) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.spectrumName = "\x83X\x83y\x83N\x83g\x83\x8b.csv",
                                       .resultName = "\x8c\x8b\x89\xca.dos3",
                                       .historyCount = 20000});
  const Outcome o = run(dir, kParallel);
  ASSERT_EQ(o.status, 0) << o.err;
  const json record = json::parse(fixtures::readBytes(dir / "\x8c\x8b\x89\xca.run.json"));
  EXPECT_EQ(digestsOf(record)["sd_total"], digest(dir, "\x8c\x8b\x89\xca.sdt3"));
  EXPECT_EQ(record["conditions"]["result_name_hex"], "8c8b89ca2e646f7333");
}

// The record names the inputs as the run read them, even when a file is
// replaced while the run waits at its banner.
TEST(ResultSet, TheRecordNamesTheInputsAsTheyWereRead) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 20000});
  const std::string original = digest(dir, "joken.dat");
  const Outcome o = run(dir, "mkfifo in.fifo; " + kMorvek +
                                 " --threads 1 < in.fifo > m.out 2> m.err & exec 3> in.fifo; "
                                 "for i in $(seq 300); do grep -q 'Push Enter' m.out && break; sleep 0.1; done; "
                                 "echo changed >> joken.dat; exec 3>&-; wait $!");
  ASSERT_EQ(o.status, 0) << fixtures::readBytes(dir / "m.err");
  ASSERT_NE(digest(dir, "joken.dat"), original);
  const json record = json::parse(fixtures::readBytes(dir / "test.run.json"));
  std::string named;
  for (const json& input : record["inputs"])
    if (input["file"] == "joken.dat") named = input["sha256"];
  EXPECT_EQ(named, original);
}

}  // namespace
