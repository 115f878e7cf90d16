// Runs the real Morvek executable in its parallel mode, and under mpirun.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "interaction_tables.h"
#include "published_coefficients.h"
#include "result_layout.h"
#include "test_fixtures.h"

namespace {

using Outcome = fixtures::ShellOutcome;
const auto run = &fixtures::runInDirectory;

const std::string kMorvek = "'" MORVEK_PATH "'";
const fixtures::Conditions kSmallRun{.historyCount = 30000};

bool mpirunMissing() { return std::system("command -v mpirun > /dev/null 2>&1") != 0; }

// `command` as `processes` MPI processes (as root, more processes than cores
// allowed), ended after `seconds`.
std::string underMpirun(int processes, const std::string& command, int seconds = 120) {
  return "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout " + std::to_string(seconds) +
         " mpirun --oversubscribe -np " + std::to_string(processes) + " " + command;
}

// Standard input that stays open and empty: a wait for Enter would block until
// the timeout ends the engine. (A FIFO held open for writing by the shell.)
std::string withOpenInput(const std::string& command) {
  return "mkfifo stdin.fifo && exec 3<>stdin.fifo && timeout 50 " + command + " < stdin.fifo";
}

TEST(MorvekParallel, WritesResultUncertaintyAndRunRecordWithoutEnterWaits) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), kSmallRun);
  const Outcome o = run(dir, withOpenInput(kMorvek + " --yes --threads 2 --seed 5"));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("Push Enter"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("100.0 %"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("to test.dos3, test.sd3, test.sdt3, test.run.json"), std::string::npos) << o.out;

  const std::string dose = fixtures::readBytes(dir / "test.dos3");
  const std::string sd = fixtures::readBytes(dir / "test.sd3");
  ASSERT_EQ(dose.size(), 6344874u);
  ASSERT_EQ(sd.size(), 6344874u);
  EXPECT_EQ(sd.substr(0, 74), dose.substr(0, 74)) << "the result's header";
  EXPECT_EQ(sd.find_first_of("naNA*", 74), std::string::npos) << "no NaN, infinity or overflow";
  EXPECT_NE(sd.substr(74).find_first_of("123456789"), std::string::npos);

  const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["seed"], 5);
  EXPECT_EQ(record["threads"], 2);
  EXPECT_EQ(record["mpi_processes"], 1);
  EXPECT_EQ(record["estimator"], "track-length");
  EXPECT_EQ(record["histories"]["requested"], 30000.0);
  EXPECT_GT(record["histories"]["run"].get<int64_t>(), 25000);
  EXPECT_LE(record["histories"]["run"].get<int64_t>(), 30000);
  ASSERT_EQ(record["inputs"].size(), 5u);
  for (const auto& input : record["inputs"]) EXPECT_EQ(input["sha256"].get<std::string>().size(), 64u) << input;
  for (const char* key :
       {"engine", "options", "start", "finish", "wall_seconds", "cpu_seconds", "histories_per_second", "regions"})
    EXPECT_TRUE(record.contains(key)) << key;
}

TEST(MorvekParallel, ExactModeWithYesWritesTheSameBytesWithoutWaiting) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.phantomCode = 4, .historyCount = 9000});
  ASSERT_EQ(run(dir, kMorvek + " < /dev/null").status, 0);
  const std::string plain = fixtures::readBytes(dir / "test.dos3");
  std::filesystem::remove(dir / "test.dos3");
  const Outcome o = run(dir, withOpenInput(kMorvek + " --yes"));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fixtures::readBytes(dir / "test.dos3") == plain);
  EXPECT_FALSE(std::filesystem::exists(dir / "test.sd3")) << "the exact mode writes no uncertainty";
}

// Closing the console at the wait to start: the terminal window's wrapper
// (script, as the front end starts the engine) hands the hang-up on as the
// end of input on the terminal. Neither mode then starts, writes or replaces
// anything; the end of input on a pipe still counts as Enter.
TEST(MorvekParallel, ClosingTheConsoleAtTheWaitToStartRunsNothing) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
  struct Case {
    const char* name;
    const char* options;
    bool onTerminal;
  };
  const Case cases[] = {
      {"exact mode, console closed", "", true},
      {"parallel mode, console closed", " --threads 2 --seed 3", true},
      {"exact mode, end of a pipe", "", false},
      {"parallel mode, end of a pipe", " --threads 2 --seed 3", false},
  };
  const std::string earlier = "an earlier result\n";
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), {.historyCount = 9000});
    std::ofstream(dir / "test.dos3") << earlier;
    const std::string engine = kMorvek + c.options;
    const Outcome o =
        run(dir, c.onTerminal ? "script -q -e -c \"" + engine + "\" /dev/null < /dev/null" : engine + " < /dev/null");
    if (c.onTerminal) {
      EXPECT_EQ(o.status, 1) << c.name << ": " << o.out << o.err;
      EXPECT_NE((o.out + o.err).find("Morvek: the console was closed before the run started: nothing was run, "
                                     "written or replaced."),
                std::string::npos)
          << c.name << ": " << o.out << o.err;
      EXPECT_EQ((o.out + o.err).find("Start time"), std::string::npos) << c.name;
      EXPECT_EQ(fixtures::readBytes(dir / "test.dos3"), earlier) << c.name;
      EXPECT_FALSE(std::filesystem::exists(dir / "test.run.json")) << c.name;
    } else {
      EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
      EXPECT_NE(fixtures::readBytes(dir / "test.dos3"), earlier) << c.name;
    }
  }
}

// Closing the console during a run that reads nothing from it (--yes, as the
// front end's fast mode runs): the wrapper's end of input reaches the engine,
// which stops at the next work unit, writes and replaces nothing and says so.
// The history count would take minutes; the run ends within seconds.
TEST(MorvekParallel, ClosingTheConsoleDuringARunStopsItWithoutWriting) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 300000000});
  const std::string earlier = "an earlier result\n";
  std::ofstream(dir / "test.dos3") << earlier;
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = run(dir, "(sleep 1) | timeout 120 script -q -e -c \"" + kMorvek +
                                 " --yes --threads 2 --seed 3\" /dev/null");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE((o.out + o.err).find("\nMorvek: the console was closed during the run, so nothing is written or "
                                 "replaced; run stopped."),
            std::string::npos)
      << o.out << o.err;
  EXPECT_LT(seconds, 60.0);
  EXPECT_EQ(fixtures::readBytes(dir / "test.dos3"), earlier);
  EXPECT_FALSE(std::filesystem::exists(dir / "test.run.json"));
}

// Stopping a run from outside (the front end's stop button sends SIGTERM to
// the process its lock file names): in either mode, at the wait to start or
// during the run, the engine ends by the signal at once, writes and replaces
// nothing, says so, and leaves neither its lock file nor a temporary.
TEST(MorvekParallel, AStopSignalEndsTheRunWithoutWritingAndFreesTheName) {
  struct Case {
    const char* name;
    const char* options;
    const char* input;    // what the console gives at once
    const char* waitFor;  // on standard output before the signal
  };
  const Case cases[] = {
      {"exact mode during the run", "", "\\n", "Start time"},
      {"exact mode at the wait to start", "", "", "Push Enter key to start"},
      {"parallel mode during the run", " --yes --threads 2 --seed 3", "", "Start time"},
  };
  const std::string earlier = "an earlier result\n";
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), {.historyCount = 300000000});
    std::ofstream(dir / "test.dos3") << earlier;
    std::ofstream(dir / "test.run.json") << earlier;
    const Outcome o = run(dir, std::string("mkfifo in.fifo && exec 3<>in.fifo && printf '") + c.input +
                                   "' >&3 && { timeout 120 " + kMorvek + c.options + " < in.fifo & pid=$!; n=0; " +
                                   "until grep -q '" + c.waitFor + "' console.out || [ $n -ge 1200 ]; do sleep 0.1; " +
                                   "n=$((n+1)); done; kill -TERM $pid; wait $pid; }");
    EXPECT_EQ(o.status, 128 + SIGTERM) << c.name << ": " << o.out << o.err;
    EXPECT_NE(o.out.find(c.waitFor), std::string::npos) << c.name << ": " << o.out;
    EXPECT_NE(o.err.find("Morvek: ended by SIGTERM; the run was stopped, nothing is written or replaced."),
              std::string::npos)
        << c.name << ": " << o.err;
    EXPECT_EQ(fixtures::readBytes(dir / "test.dos3"), earlier) << c.name;
    EXPECT_EQ(fixtures::readBytes(dir / "test.run.json"), earlier) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().filename().string().front(), '.') << c.name << ": left " << entry.path();
  }
}

// A history count too small for any bin: the parallel mode says so before the
// banner and after the run, instead of blaming the in-air reference, and its
// files hold zeros, never non-finite values.
TEST(MorvekParallel, NothingSimulatedIsExplainedWithItsRealReason) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 5});
  const Outcome o = run(dir, kMorvek + " --yes --threads 2 < /dev/null");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("history count is too small"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("Nothing was simulated: the history count is too small"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("no ray passed the rotation centre"), std::string::npos) << o.out;
  const std::string sd = fixtures::readBytes(dir / "test.sd3");
  ASSERT_EQ(sd.size(), 6344874u);
  EXPECT_EQ(sd.find_first_of("naNA*123456789", 74), std::string::npos);
}

TEST(MorvekParallel, BadOptionsStopWithTheUsageAndWriteNothing) {
  for (const char* options : {"--threads 1025", "--seed x1", "--frobnicate", "--threads"}) {
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), kSmallRun);
    const Outcome o = run(dir, kMorvek + " " + options + " < /dev/null");
    EXPECT_EQ(o.status, 1) << options;
    EXPECT_EQ(o.out, "") << options;
    EXPECT_TRUE(o.err.starts_with("Morvek: ")) << options << ": " << o.err;
    EXPECT_NE(o.err.find("Usage"), std::string::npos) << options << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3")) << options;
    EXPECT_FALSE(std::filesystem::exists(dir / "test.sd3")) << options;
  }
}

// The same run in one process and in MPI processes of one thread each: the
// same files, and a record that tells the processes and agrees on the rest.
// Three processes run 192 work units each, so batches 21 and 42 are split
// between two processes and completed from parts sent between them.
TEST(MorvekParallel, MpiProcessesWriteTheBytesOfOneProcess) {
  if (mpirunMissing()) GTEST_SKIP() << "mpirun is not installed";
  const struct {
    int processes;
    const char* single;  // the one process's options
    const char* mpi;     // those of each MPI process
  } cases[] = {
      {2, " --yes --threads 3 --seed 9", " --yes --threads 1 --seed 9"},
      {3, " --yes --seed 13", " --yes --threads 1 --seed 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.processes) + " processes");
    fixtures::TempDir one, many;
    fixtures::writeInputSet(one.path(), kSmallRun);
    fixtures::writeInputSet(many.path(), kSmallRun);
    const Outcome single = run(one, kMorvek + c.single + " < /dev/null");
    ASSERT_EQ(single.status, 0) << single.err;
    const Outcome mpi = run(many, underMpirun(c.processes, kMorvek + c.mpi + " < /dev/null"));
    ASSERT_EQ(mpi.status, 0) << mpi.out << mpi.err;
    for (const char* file : {"test.dos3", "test.sd3", "test.sdt3"})
      EXPECT_TRUE(fixtures::readBytes(many / file) == fixtures::readBytes(one / file)) << file;
    const auto record = nlohmann::json::parse(fixtures::readBytes(many / "test.run.json"));
    const auto singleRecord = nlohmann::json::parse(fixtures::readBytes(one / "test.run.json"));
    EXPECT_EQ(record["mpi_processes"], c.processes);
    EXPECT_EQ(record["threads"], 1);
    ASSERT_TRUE(record.contains("regions"));
    EXPECT_EQ(record["regions"], singleRecord["regions"]);
    EXPECT_EQ(record["histories"]["run"], singleRecord["histories"]["run"]);
    // Rank 0 alone holds the dialogue.
    size_t banners = 0;
    for (size_t at = 0; (at = mpi.out.find("<<< Monte Carlo Simulation >>>", at)) != std::string::npos; ++at) ++banners;
    EXPECT_EQ(banners, 1u) << mpi.out;
  }
}

// The total dose's uncertainty file: the result's header, one block of
// values, and the same bytes whatever the number of threads.
TEST(MorvekParallel, TotalUncertaintyIsTheSameForOneAndTwoThreads) {
  fixtures::TempDir one, two;
  fixtures::writeInputSet(one.path(), kSmallRun);
  fixtures::writeInputSet(two.path(), kSmallRun);
  ASSERT_EQ(run(one, kMorvek + " --yes --threads 1 --seed 4 < /dev/null").status, 0);
  ASSERT_EQ(run(two, kMorvek + " --yes --threads 2 --seed 4 < /dev/null").status, 0);
  const std::string total = fixtures::readBytes(one / "test.sdt3");
  ASSERT_EQ(total.size(), kTotalUncertaintyFileBytes);
  EXPECT_EQ(total.substr(0, 74), fixtures::readBytes(one / "test.dos3").substr(0, 74)) << "the result's header";
  EXPECT_EQ(total.find_first_of("naNA*", 74), std::string::npos);
  EXPECT_NE(total.substr(74).find_first_of("123456789"), std::string::npos);
  EXPECT_TRUE(fixtures::readBytes(two / "test.sdt3") == total);
  EXPECT_TRUE(fixtures::readBytes(two / "test.dos3") == fixtures::readBytes(one / "test.dos3"));
}

// The value of field `index` (0-based) of a line-oriented file of E9.3 fields
// after the result's header.
double fieldAt(const std::string& bytes, size_t line, size_t index) {
  const size_t at = kResultHeaderBytes + line * kResultLineBytes + index * kDoseField.width;
  return std::strtod(bytes.substr(at, kDoseField.width).c_str(), nullptr);
}

// The centre region's mean relative sigma of the total dose (|x|, |y| < 1 cm,
// |z| < 5 cm), read back from the files as any reader would compute it.
double centreSigmaFromFiles(const fixtures::TempDir& dir) {
  const std::string dose = fixtures::readBytes(dir / "test.dos3");
  const std::string total = fixtures::readBytes(dir / "test.sdt3");
  double sum = 0;
  int cells = 0;
  for (size_t iz = 0; iz < 10; ++iz)
    for (size_t iy = 0; iy < 10; ++iy)
      for (size_t ia = 0; ia < 10; ++ia) {
        const size_t line = iz * kDoseDepth + iy;
        const double d = fieldAt(dose, line, ia) + fieldAt(dose, kDoseAxial * kDoseDepth + line, ia);
        if (d <= 0) continue;
        sum += fieldAt(total, line, ia) / d;
        ++cells;
      }
  return 100.0 * sum / cells;
}

// With a target the run proceeds in rounds and ends after the first whose
// uncertainty reaches it, or at the history count of joken.dat. The record
// says which, and its figure is the one the files give.
TEST(MorvekParallel, TargetUncertaintyEndsTheRunWhenReachedOrAtTheHistoryCount) {
  struct Case {
    const char* name;
    float histories;
    const char* target;
    const char* endedBy;
  } cases[] = {
      {"a generous target ends the run early", 240000, "50", "target"},
      {"a target out of reach runs the whole history count", 30000, "1e-9", "history_count"},
  };
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), {.historyCount = c.histories});
    const Outcome o = run(dir, kMorvek + " --yes --threads 2 --target-uncertainty " + c.target + " < /dev/null");
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
    const auto& target = record["target_uncertainty"];
    EXPECT_EQ(target["percent"], std::strtod(c.target, nullptr)) << c.name;
    EXPECT_EQ(target["ended_by"], c.endedBy) << c.name;
    EXPECT_EQ(target["measure"], "mean relative 1-sigma of the total dose over the centre region's cells") << c.name;
    const double reached = target["reached"].get<double>();
    EXPECT_NEAR(centreSigmaFromFiles(dir), reached, 2e-3 * reached) << c.name;
    const int64_t historiesRun = record["histories"]["run"].get<int64_t>();
    EXPECT_NE(o.out.find(" Round 1: "), std::string::npos) << c.name << ": " << o.out;
    if (std::string(c.endedBy) == "target") {
      EXPECT_LE(reached, 50.0) << c.name;
      EXPECT_LT(historiesRun, 120000) << c.name << ": ended well before the history count";
      EXPECT_NE(o.out.find(" Target reached: σ "), std::string::npos) << c.name << ": " << o.out;
    } else {
      EXPECT_GT(reached, 1e-9) << c.name;
      EXPECT_NE(o.out.find(" Round 2: "), std::string::npos) << c.name << ": more than one round";
      EXPECT_NE(o.out.find(" History count reached: σ "), std::string::npos) << c.name << ": " << o.out;
      // Every history of the fixed-size run, no more.
      fixtures::TempDir fixed;
      fixtures::writeInputSet(fixed.path(), {.historyCount = c.histories});
      ASSERT_EQ(run(fixed, kMorvek + " --yes --threads 2 < /dev/null").status, 0);
      const auto fixedRecord = nlohmann::json::parse(fixtures::readBytes(fixed / "test.run.json"));
      EXPECT_EQ(historiesRun, fixedRecord["histories"]["run"].get<int64_t>()) << c.name;
      EXPECT_TRUE(fixedRecord["target_uncertainty"].is_null());
    }
  }
}

// The end of a run with a target depends only on the tallies: one thread, two
// threads and two MPI processes run the same rounds and write the same bytes.
TEST(MorvekParallel, TargetRunIsTheSameForAnyThreadAndProcessCount) {
  // About 20 % after the first round (125000 histories), so the target is
  // reached in a later round, well below the history count.
  const fixtures::Conditions conditions{.historyCount = 1000000};
  const std::string options = " --yes --seed 21 --target-uncertainty 16";
  fixtures::TempDir one, two, mpi;
  for (const fixtures::TempDir* dir : {&one, &two, &mpi}) fixtures::writeInputSet(dir->path(), conditions);
  const Outcome first = run(one, kMorvek + options + " --threads 1 < /dev/null");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(run(two, kMorvek + options + " --threads 2 < /dev/null").status, 0);
  std::vector<const fixtures::TempDir*> others = {&two};
  if (!mpirunMissing()) {
    const Outcome o = run(mpi, underMpirun(2, kMorvek + options + " --threads 1 < /dev/null"));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    others.push_back(&mpi);
  }
  const auto record = nlohmann::json::parse(fixtures::readBytes(one / "test.run.json"));
  EXPECT_EQ(record["target_uncertainty"]["ended_by"], "target") << first.out;
  EXPECT_NE(first.out.find(" Round 2: "), std::string::npos) << "more than one round: " << first.out;
  EXPECT_LT(record["histories"]["run"].get<int64_t>(), 500000) << first.out;
  for (const fixtures::TempDir* other : others) {
    for (const char* file : {"test.dos3", "test.sd3", "test.sdt3"})
      EXPECT_TRUE(fixtures::readBytes(*other / file) == fixtures::readBytes(one / file)) << file;
    const auto otherRecord = nlohmann::json::parse(fixtures::readBytes(*other / "test.run.json"));
    EXPECT_EQ(otherRecord["histories"]["run"], record["histories"]["run"]);
    EXPECT_EQ(otherRecord["target_uncertainty"], record["target_uncertainty"]);
  }
}

// mpirun with a script that starts each process in its own directory, the
// way processes on different machines see their own copies of the inputs.
struct MpiDirectories {
  fixtures::TempDir base, rank0, rank1;

  // `setup` runs in the rank-1 process's shell before Morvek starts.
  Outcome run(const std::string& options, const std::string& setup = "") const {
    const std::string script = (base / "each-rank.sh").string();
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
          << "if [ \"$OMPI_COMM_WORLD_RANK\" = 1 ]; then cd '" << rank1.str() << "' || exit 9; " << setup
          << "\nelse cd '" << rank0.str() << "' || exit 9; fi\n"
          << "exec " << kMorvek << " " << options << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return ::run(base, underMpirun(2, "'" + script + "' < /dev/null", 60));
  }
};

TEST(MorvekParallel, ProcessesWithDifferentInputsRefuseTheRunNamingBothDirectories) {
  if (mpirunMissing()) GTEST_SKIP() << "mpirun is not installed";
  MpiDirectories dirs;
  fixtures::writeInputSet(dirs.rank0.path(), kSmallRun);
  fixtures::writeInputSet(dirs.rank1.path(), {.lungDensity = 0.3, .historyCount = 30000});
  const Outcome o = dirs.run("--yes --threads 1");
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "ended by the timeout, not by Morvek";
  EXPECT_NE(o.err.find("process 1 read other inputs than process 0 (joken.dat)"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(std::filesystem::canonical(dirs.rank0.path()).string()), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(std::filesystem::canonical(dirs.rank1.path()).string()), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("<<< Monte Carlo Simulation >>>"), std::string::npos) << "refused before the banner";
  EXPECT_FALSE(std::filesystem::exists(dirs.rank0 / "test.dos3"));
  EXPECT_FALSE(std::filesystem::exists(dirs.rank1 / "test.dos3"));
}

// Processes started with different options (another energy on rank 1) are
// stopped before the banner, every one of them, naming both values: the run
// would otherwise merge the two beams under rank 0's record.
TEST(MorvekParallel, ProcessesWithDifferentOptionsRefuseTheRunNamingBoth) {
  if (mpirunMissing()) GTEST_SKIP() << "mpirun is not installed";
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), kSmallRun);
  const std::string both = " --yes --threads 1 --seed 3 --energy ";
  const Outcome o = run(dir, "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout 60 mpirun "
                             "--oversubscribe -np 1 " +
                                 kMorvek + both + "60 : -np 1 " + kMorvek + both + "80 < /dev/null");
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "ended by the timeout, not by Morvek";
  EXPECT_NE(o.err.find("process 1 was started with other options than process 0 (--energy 80 on process 1, 60 on "
                       "process 0)"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out.find("<<< Monte Carlo Simulation >>>"), std::string::npos) << "refused before the banner";
  EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3"));
}

// A process that fails while the others run their batches (here: too little
// memory for its tallies, by a limit on its address space) ends every
// process with a non-zero status, instead of leaving the others waiting for
// it forever; the failing process says why.
TEST(MorvekParallel, AFailingProcessEndsEveryProcess) {
  if (mpirunMissing()) GTEST_SKIP() << "mpirun is not installed";
  MpiDirectories dirs;
  fixtures::writeInputSet(dirs.rank0.path(), kSmallRun);
  fixtures::writeInputSet(dirs.rank1.path(), kSmallRun);
  // Every part tallied: the largest moments, which the limit does not leave
  // room for (the computed parts need about 50 MB less).
  const Outcome o = dirs.run("--yes --threads 1 --reference tally --primary histories", "ulimit -v 200000");
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "ended by the timeout, not by Morvek";
  EXPECT_NE(o.err.find("Morvek: process 1: not enough memory; run stopped on every process."), std::string::npos)
      << o.err;
  EXPECT_FALSE(std::filesystem::exists(dirs.rank0 / "test.dos3"));
}

}  // namespace

// The record's air kerma per history with the shipped air table, against the
// same quantity computed from the published mass energy-absorption
// coefficients of dry air (Hubbell & Seltzer, in published_coefficients.h) at
// their own energies: a beam of equal fluence in six lines between 20 and
// 100 keV, so that no interpolation of the published values enters. Each line
// contributes E mu_en/rho(E) times the chance of passing the 1 cm x 1 cm window
// at the centre and the filtration's mean transmission over it.
TEST(MorvekParallel, AirKermaPerHistoryFollowsThePublishedAirCoefficients) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 54000});
  std::filesystem::copy_file(std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / "AirMUtr.dat", dir / "AirMUtr.dat",
                             std::filesystem::copy_options::overwrite_existing);
  const double lines[] = {20, 30, 40, 60, 80, 100};
  fixtures::Lines beam{"energy_keV,relative_fluence"};
  for (double e : lines) beam.push_back(std::to_string(e) + ",1");
  fixtures::writeLines(dir / "beam.csv", beam);
  const Outcome o =
      run(dir, "timeout 120 " + kMorvek + " --yes --threads 2 --spectrum beam.csv --reference quadrature");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));

  auto tables = std::make_unique<InteractionTables>();
  loadInteractionData(*tables, dir.str());
  const double fcd = 60.0, fan = 2 * std::atan(25.0 / fcd), cone = std::atan(1.0 / fcd);
  const double window = (2 * std::atan(0.5 / fcd) / fan) * (std::atan(0.5 / fcd) / cone);
  double expected = 0;
  for (double e : lines) {
    const auto published = std::find_if(kPublishedEnergyAbsorption.begin(), kPublishedEnergyAbsorption.end(),
                                        [e](const PublishedCoefficient& p) { return p.energy == e; });
    ASSERT_NE(published, kPublishedEnergyAbsorption.end()) << e;
    const double a = 0.02 * tables->filterAttenuation[int(2 * e)];
    const double transmission = (1 - std::exp(-0.5 * a)) / (0.5 * a);
    expected += published->air * e * window * transmission / std::size(lines);
  }
  const double kerma = record["air_kerma_per_history"]["kev_per_g"].get<double>();
  EXPECT_NEAR(kerma / expected, 1.0, 0.005);
}

// A beam of one energy or from a table replaces joken.dat's spectrum, and the
// record gives the air kerma at the rotation centre per history: for photons
// of one energy, mu_tr/rho E times the chance of passing the 1 cm x 1 cm
// window there (fan and cone uniform in angle) times the filtration's mean
// transmission over it. A table's digest joins the inputs.
TEST(MorvekParallel, BeamOptionsAndTheAirKermaPerHistory) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 20000});
  const Outcome o = run(dir, "timeout 120 " + kMorvek + " --yes --threads 2 --energy 60 --reference quadrature");
  ASSERT_EQ(o.status, 0) << o.err;
  auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["options"]["energy_kev"], 60.0);

  auto tables = std::make_unique<InteractionTables>();
  loadInteractionData(*tables, dir.str());
  const double fcd = 60.0, fan = 2 * std::atan(25.0 / fcd), cone = std::atan(1.0 / fcd);
  const double window = (2 * std::atan(0.5 / fcd) / fan) * (std::atan(0.5 / fcd) / cone);
  // The fixture's filtration grows by 0.2 cm over the first 10 cm off the
  // central ray: w(u) = exp(-0.02 u mu_f), averaged over |u| <= 0.5 cm.
  const double a = 0.02 * tables->filterAttenuation[120];
  const double transmission = (1 - std::exp(-0.5 * a)) / (0.5 * a);
  const double expected = tables->airEnergyTransfer[120] * 60.0 * window * transmission;
  const double kerma = record["air_kerma_per_history"]["kev_per_g"].get<double>();
  EXPECT_NEAR(kerma / expected, 1.0, 2e-4);
  EXPECT_NEAR(record["air_kerma_per_history"]["gy"].get<double>() / kerma, 1.602176634e-13, 1e-25);

  std::filesystem::remove(dir / "test.run.json");
  for (const char* name : {"test.dos3", "test.sd3", "test.sdt3"}) std::filesystem::remove(dir / name);
  fixtures::writeLines(dir / "beam.csv", {"energy_keV,relative_fluence", "59.75,1", "60.25,1"});
  const Outcome table = run(dir, "timeout 120 " + kMorvek + " --yes --threads 2 --spectrum beam.csv");
  ASSERT_EQ(table.status, 0) << table.err;
  record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(record["options"]["spectrum"], "beam.csv");
  EXPECT_EQ(record["inputs"].back()["file"], "beam.csv");
  EXPECT_EQ(record["inputs"].size(), 6u);

  const Outcome missing = run(dir, "timeout 60 " + kMorvek + " --yes --threads 1 --spectrum none.csv");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.csv: cannot be opened"), std::string::npos) << missing.err;
}

// A run with a target and the computed reference: the reference is that of the
// histories actually run, round by round, so the air kerma per history of a
// run that ends early is the fixed run's (one energy: every history expects
// the same), not the full run's reference spread over fewer histories.
TEST(MorvekParallel, ComputedReferenceOfARunThatEndsByItsTarget) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 40000});
  const std::string beam = " --yes --threads 2 --energy 60 --reference quadrature";
  const Outcome fixed = run(dir, "timeout 120 " + kMorvek + beam + " && mkdir a && mv test.* a/");
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  const Outcome early = run(dir, "timeout 120 " + kMorvek + beam + " --target-uncertainty 1000");
  ASSERT_EQ(early.status, 0) << early.err;
  const auto whole = nlohmann::json::parse(fixtures::readBytes(dir / "a/test.run.json"));
  const auto target = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
  EXPECT_EQ(target["target_uncertainty"]["ended_by"], "target");
  EXPECT_LT(target["histories"]["run"].get<int64_t>(), whole["histories"]["run"].get<int64_t>() / 4);
  EXPECT_EQ(target["reference"], "quadrature");
  EXPECT_NEAR(target["air_kerma_per_history"]["kev_per_g"].get<double>() /
                  whole["air_kerma_per_history"]["kev_per_g"].get<double>(),
              1.0, 1e-6);
}

// The primary dose by ray tracing: the same bytes on any number of threads,
// named in the record with its error, and its uncertainty (the quadrature
// error) far below that of the scattered dose in the centre region's cells.
TEST(MorvekParallel, ComputedPrimaryIsTheSameOnAnyThreadCountAndNamedInTheRecord) {
  fixtures::TempDir one, two;
  fixtures::writeInputSet(one.path(), kSmallRun);
  fixtures::writeInputSet(two.path(), kSmallRun);
  const std::string options = " --yes --seed 3 --reference quadrature --primary quadrature < /dev/null";
  const Outcome a = run(one, "timeout 120 " + kMorvek + " --threads 1" + options);
  ASSERT_EQ(a.status, 0) << a.err;
  const Outcome b = run(two, "timeout 120 " + kMorvek + " --threads 2" + options);
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* name : {"test.dos3", "test.sd3", "test.sdt3"})
    EXPECT_TRUE(fixtures::readBytes(one / name) == fixtures::readBytes(two / name)) << name;
  const auto record = nlohmann::json::parse(fixtures::readBytes(one / "test.run.json"));
  EXPECT_EQ(record["options"]["primary"], "quadrature");
  EXPECT_EQ(record["primary"]["method"], "quadrature");
  EXPECT_GT(record["primary"]["fan_nodes"].get<int>(), 1000);
  EXPECT_LT(record["primary"]["relative_error"].get<double>(), 0.01);

  const std::string dose = fixtures::readBytes(one / "test.dos3");
  const std::string sd = fixtures::readBytes(one / "test.sd3");
  // The stated bound holds every primary cell above 1e-2 of the largest as
  // the uncertainty file gives it (to the files' rounding), and is reached.
  const double bound = record["primary"]["relative_error_bound"].get<double>();
  EXPECT_GE(bound, record["primary"]["relative_error"].get<double>());
  // (Cells within the rounding of the threshold may count either way.)
  double largest = 0, within = 0, around = 0;
  for (size_t line = 0; line < size_t{kDoseAxial} * kDoseDepth; ++line)
    for (size_t ia = 0; ia < kDoseLateral; ++ia) largest = std::max(largest, fieldAt(dose, line, ia));
  for (size_t line = 0; line < size_t{kDoseAxial} * kDoseDepth; ++line)
    for (size_t ia = 0; ia < kDoseLateral; ++ia) {
      const double value = fieldAt(dose, line, ia);
      if (value >= 1.01e-2 * largest) within = std::max(within, fieldAt(sd, line, ia) / value);
      if (value >= 0.99e-2 * largest) around = std::max(around, fieldAt(sd, line, ia) / value);
    }
  EXPECT_LE(within, bound * 1.002 + 1e-6);
  EXPECT_GE(around, bound * 0.998);
  double primary = 0, primarySigma = 0, scattered = 0, scatteredSigma = 0;
  for (size_t iy = 0; iy < 10; ++iy) {
    primary += fieldAt(dose, iy, 0), primarySigma += fieldAt(sd, iy, 0);
    scattered += fieldAt(dose, kDoseAxial * kDoseDepth + iy, 0);
    scatteredSigma += fieldAt(sd, kDoseAxial * kDoseDepth + iy, 0);
  }
  ASSERT_GT(primary, 0);
  ASSERT_GT(scatteredSigma, 0);
  EXPECT_LT(primarySigma / primary, 0.1 * scatteredSigma / scattered);
}

// "auto" computes the primary where the beam allows it and samples it where
// the beam reaches beyond the middle slab (a 20 cm beam along the axis),
// saying so; the record names the way taken. "quadrature" is refused there.
// Without the option the run takes "auto", and the computed reference.
TEST(MorvekParallel, AutomaticPrimaryIsComputedWhereTheBeamAllowsIt) {
  struct Case {
    const char* name;
    double axialWidth;
    const char* primary;  // "": the option left out
    int status;
    const char* method;  // in the record, or "" when nothing is written
    const char* text;    // on standard error
    const char* field = "arc";
  };
  // The rectangle field decides alike, and its record names it.
  const Case cases[] = {
      {"narrow beam, auto", 2.0, "auto", 0, "quadrature", ""},
      {"wide beam, auto", 20.0, "auto", 0, "histories", "note: the primary dose is sampled, not computed"},
      {"wide beam, quadrature", 20.0, "quadrature", 1, "", "--primary quadrature cannot be used here"},
      {"narrow beam, auto, rectangle", 2.0, "auto", 0, "quadrature", "", "rectangle"},
      {"wide beam, auto, rectangle", 20.0, "auto", 0, "histories", "note: the primary dose is sampled, not computed",
       "rectangle"},
      {"narrow beam, defaults", 2.0, "", 0, "quadrature", ""},
      {"wide beam, defaults", 20.0, "", 0, "histories", "note: the primary dose is sampled, not computed"},
  };
  for (const Case& c : cases) {
    fixtures::TempDir dir;
    fixtures::writeInputSet(dir.path(), {.beamWidthAxial = c.axialWidth, .historyCount = 9000});
    const std::string primary = std::string(c.primary).empty() ? "" : std::string(" --primary ") + c.primary;
    const Outcome o =
        run(dir, "timeout 120 " + kMorvek + " --yes --threads 2" + primary + " --field " + c.field + " < /dev/null");
    EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.text), std::string::npos) << c.name << ": " << o.err;
    if (std::string(c.method).empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3")) << c.name;
      continue;
    }
    const auto record = nlohmann::json::parse(fixtures::readBytes(dir / "test.run.json"));
    EXPECT_EQ(record["options"]["primary"], primary.empty() ? "auto" : c.primary) << c.name;
    EXPECT_EQ(record["primary"]["method"], c.method) << c.name;
    EXPECT_EQ(record["reference"], "quadrature") << c.name;
    EXPECT_EQ(record["options"]["field"], c.field) << c.name;
  }
}
