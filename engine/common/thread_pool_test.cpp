#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel_driver.h"
#include "parallel_estimate.h"
#include "parallel_run.h"
#include "primary_quadrature.h"
#include "synthetic_run.h"
#include "test_fixtures.h"

namespace {

const std::error_code kRefused = std::make_error_code(std::errc::resource_unavailable_try_again);

// Starts threads as std::thread does until `refuseFrom` threads have been
// started; refuses every one after that (as a system out of threads does).
ThreadStarter refusingFrom(int refuseFrom, std::shared_ptr<std::atomic<int>> started = nullptr) {
  if (!started) started = std::make_shared<std::atomic<int>>(0);
  return [refuseFrom, started](std::function<void()> work) {
    if (started->load() >= refuseFrom) throw std::system_error(kRefused);
    ++*started;
    return std::thread(std::move(work));
  };
}

// Which worker ran each index, and how often each index ran.
struct Split {
  std::vector<int> runs, worker;
  std::vector<std::thread::id> thread;
};

Split splitOf(int first, int last, const PoolSettings& pool) {
  const size_t count = last > first ? static_cast<size_t>(last - first) : 0;
  Split split{std::vector<int>(count, 0), std::vector<int>(count, -1), std::vector<std::thread::id>(count)};
  std::mutex lock;
  parallelFor(first, last, pool, [&](int index, int worker) {
    const std::lock_guard<std::mutex> guard(lock);
    const size_t i = static_cast<size_t>(index - first);
    ++split.runs.at(i);
    split.worker[i] = worker;
    split.thread[i] = std::this_thread::get_id();
  });
  return split;
}

// Every index runs once, on a worker named within the thread count and the
// index count, each worker on a thread of its own; without a waiter the
// calling thread is worker 0, with one it runs no index.
TEST(ParallelFor, RunsEveryIndexOnceOnItsWorkers) {
  const struct {
    int first, last, threads;
    bool waiter;
  } cases[] = {{0, 0, 4, false},   {3, 2, 4, true},  {5, 6, 4, false}, {0, 100, 1, false}, {0, 100, 0, false},
               {0, 100, 3, false}, {-3, 7, 2, true}, {0, 3, 8, false}, {0, 200, 4, true},  {10, 11, 1, true}};
  for (const auto& c : cases) {
    const std::string where = "[" + std::to_string(c.first) + ", " + std::to_string(c.last) + ") on " +
                              std::to_string(c.threads) + (c.waiter ? " threads with a waiter" : " threads");
    PoolSettings pool{c.threads};
    if (c.waiter) pool.onWait = [] {}, pool.waitSeconds = 0.001;
    const Split split = splitOf(c.first, c.last, pool);
    const int count = c.last > c.first ? c.last - c.first : 0;
    const int workers = std::min(std::max(c.threads, 1), std::max(count, 1));
    std::vector<std::thread::id> threadOf(static_cast<size_t>(workers));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(split.runs[i], 1) << where << ": index " << c.first + i;
      const int w = split.worker[i];
      ASSERT_TRUE(w >= 0 && w < workers) << where << ": worker " << w;
      if (threadOf[w] == std::thread::id()) threadOf[w] = split.thread[i];
      EXPECT_EQ(split.thread[i], threadOf[w]) << where << ": worker " << w << " moved threads";
      EXPECT_EQ(split.thread[i] == std::this_thread::get_id(), !c.waiter && w == 0) << where << ": worker " << w;
    }
  }
}

// Every worker that ran is ended once, on its own thread, after its last
// index; so is one whose body failed.
TEST(ParallelFor, EndsEachWorkerOnceAfterItsLastIndex) {
  for (const bool waiter : {false, true})
    for (const bool failing : {false, true}) {
      const std::string where = std::string(waiter ? "with a waiter" : "without") + (failing ? ", failing" : "");
      std::mutex lock;
      std::vector<int> ran(3, 0), ended(3, 0);
      std::vector<std::thread::id> thread(3);
      PoolSettings pool{3};
      if (waiter) pool.onWait = [] {}, pool.waitSeconds = 0.001;
      try {
        parallelFor(
            0, 300, pool,
            [&](int index, int worker) {
              {
                const std::lock_guard<std::mutex> guard(lock);
                EXPECT_EQ(ended[worker], 0) << where << ": worker " << worker << " ran after its end";
                ++ran[worker];
                thread[worker] = std::this_thread::get_id();
              }
              if (failing && index == 100) throw std::runtime_error("fails");
            },
            [&](int worker) {
              const std::lock_guard<std::mutex> guard(lock);
              ++ended[worker];
              if (ran[worker] > 0) {
                EXPECT_EQ(thread[worker], std::this_thread::get_id()) << where;
              }
            });
        EXPECT_FALSE(failing) << where;
      } catch (const std::runtime_error&) {
        EXPECT_TRUE(failing) << where;
      }
      for (int w = 0; w < 3; ++w) EXPECT_EQ(ended[w], 1) << where << ": worker " << w;
    }
}

// The first exception of a body reaches the caller once every worker has
// ended (none still inside a body), and the loop ends early: on one thread
// the indices after the failing one never run.
TEST(ParallelFor, RethrowsTheFirstFailureAfterEveryWorkerEnded) {
  for (const bool waiter : {false, true})
    for (const int threads : {1, 2, 4}) {
      const std::string where = std::to_string(threads) + (waiter ? " threads with a waiter" : " threads");
      std::atomic<int> inside{0}, started{0};
      PoolSettings pool{threads};
      if (waiter) pool.onWait = [] {}, pool.waitSeconds = 0.001;
      try {
        parallelFor(0, 100'000, pool, [&](int index, int) {
          ++inside;
          ++started;
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          --inside;
          if (index == 7) throw std::out_of_range("index 7 fails");
        });
        ADD_FAILURE() << where << ": no exception";
      } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "index 7 fails") << where;
      }
      EXPECT_EQ(inside.load(), 0) << where << ": a worker was still running";
      EXPECT_LT(started.load(), 50'000) << where << ": the loop went on after the failure";
      if (threads == 1) {
        EXPECT_EQ(started.load(), 8) << where;
      }
    }
}

// A thread the system refuses is an error naming it, thrown after the
// threads already started have ended; indices stop being handed out, so a
// long loop ends early. Without a waiter the calling thread is worker 0 and
// the first thread started is worker thread 2; with one, worker thread 1.
TEST(ParallelFor, ARefusedThreadIsAnErrorNamingIt) {
  const struct {
    int threads, refuseFrom;
    bool waiter;
    const char* named;
  } cases[] = {{4, 0, false, "worker thread 2 of 4"},
               {4, 2, false, "worker thread 4 of 4"},
               {2, 0, true, "worker thread 1 of 2"},
               {3, 1, true, "worker thread 2 of 3"}};
  for (const auto& c : cases) {
    PoolSettings pool{c.threads, refusingFrom(c.refuseFrom)};
    if (c.waiter) pool.onWait = [] {}, pool.waitSeconds = 0.001;
    std::atomic<int> inside{0}, ran{0};
    try {
      parallelFor(0, 1'000'000, pool, [&](int, int) {
        ++inside;
        ++ran;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        --inside;
      });
      ADD_FAILURE() << c.named << ": no exception";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), kRefused) << c.named;
      EXPECT_EQ(std::string(error.what()), std::string("the system refused ") + c.named + ": " + kRefused.message());
    }
    EXPECT_EQ(inside.load(), 0) << c.named;
    EXPECT_LT(ran.load(), 100'000) << c.named << ": the loop went on after the refusal";
  }
}

// A starter that fails otherwise passes its exception on as it is; one that
// hands back no thread counts as a refusal.
TEST(ParallelFor, AStarterThatFailsOtherwiseOrStartsNothing) {
  const ThreadStarter outOfMemory = [](std::function<void()>) -> std::thread { throw std::bad_alloc(); };
  EXPECT_THROW(parallelFor(0, 10, {2, outOfMemory}, [](int, int) {}), std::bad_alloc);
  const ThreadStarter nothing = [](std::function<void()>) { return std::thread(); };
  EXPECT_THROW(parallelFor(0, 10, {2, nothing}, [](int, int) {}), std::system_error);
}

// With a waiter the calling thread calls it while the workers run; one that
// throws fails the loop, which still ends after its workers, and is not
// called again.
TEST(ParallelFor, TheWaiterRunsOnTheCallingThreadWhileWorkersRun) {
  std::atomic<int> waits{0};
  std::atomic<bool> otherThread{false};
  const auto caller = std::this_thread::get_id();
  PoolSettings pool{2};
  pool.waitSeconds = 0.001;
  pool.onWait = [&] {
    if (std::this_thread::get_id() != caller) otherThread = true;
    ++waits;
  };
  parallelFor(0, 2, pool, [&](int, int) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waits < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_GE(waits.load(), 3);
  EXPECT_FALSE(otherThread.load());

  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  pool.onWait = [&] {
    ++calls;
    release = true;
    throw std::runtime_error("the progress line failed");
  };
  std::atomic<int> ran{0};
  try {
    parallelFor(0, 1'000'000, pool, [&](int, int) {
      ++ran;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the progress line failed");
  }
  EXPECT_EQ(calls.load(), 1);
  EXPECT_LT(ran.load(), 1000);
}

// The engine's parallel loops take the starter: a refused thread reaches
// their callers as an error instead of ending the process.
TEST(ParallelLoops, PassARefusedThreadToTheirCallers) {
  RunState run;
  synthetic::fillRun(run, 20000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run.tables);
  const auto all = [](int64_t n) { return n; };
  EXPECT_THROW(expectedPrimaryDose(run.conditions, run.tables, run.phantom, electron, all, 3, 0.05, refusingFrom(1)),
               std::system_error);
  const RunInputs inputs{run.conditions, run.tables, run.phantom, Estimator::TrackLength, &electron};
  std::atomic<int64_t> done{0};
  EXPECT_THROW(runBatches(inputs, {.seed = 3, .threads = 2, .startThread = refusingFrom(0)}, done), std::system_error);
  // Refused from the first start, the computed primary still runs on the
  // calling thread alone when it asks for no other.
  const PrimaryQuadrature alone =
      expectedPrimaryDose(run.conditions, run.tables, run.phantom, electron, all, 1, 0.05, refusingFrom(0));
  const PrimaryQuadrature usual = expectedPrimaryDose(run.conditions, run.tables, run.phantom, electron, all, 3, 0.05);
  EXPECT_TRUE(alone.value == usual.value);
}

// The estimate after the run is never lost for a thread: refused, the calling
// thread finds every cell, to the same bits.
TEST(ParallelLoops, TheEstimateSurvivesARefusedThread) {
  RunState run;
  synthetic::fillRun(run, 20000.0f);
  const ElectronEnergyTable electron = electronEnergyTable(run.tables);
  const RunInputs inputs{run.conditions, run.tables, run.phantom, Estimator::TrackLength, &electron};
  std::atomic<int64_t> done{0};
  const DoseMoments moments = runBatches(inputs, {.seed = 3, .threads = 1}, done);
  const ParallelEstimate usual = estimateFromMoments(moments);
  for (const int refusedFrom : {0, 1}) {
    const ParallelEstimate refused = estimateFromMoments(moments, {}, nullptr, {3, refusingFrom(refusedFrom)});
    EXPECT_EQ(std::memcmp(usual.dose.get(), refused.dose.get(), sizeof(DoseGrid)), 0) << refusedFrom;
    EXPECT_EQ(std::memcmp(usual.uncertainty.get(), refused.uncertainty.get(), sizeof(DoseGrid)), 0) << refusedFrom;
    EXPECT_TRUE(usual.totalUncertainty == refused.totalUncertainty) << refusedFrom;
  }
}

// A process group of two as rank `rank` sees it: the others agree with
// everything this one says; ending every process is recorded, not done.
ProcessGroup pairOfProcesses(int rank, std::vector<int>& aborted) {
  ProcessGroup group;
  group.rank = rank;
  group.size = 2;
  group.gather = [](const std::string& text) { return std::vector<std::string>{text, text}; };
  group.abortAll = [&aborted](int status) { aborted.push_back(status); };
  return group;
}

// On the console, the refused thread stops the run like any other failure of
// the histories: alone with exit status 1, under MPI ending every process.
TEST(ParallelLoops, ARefusedThreadStopsTheRunOnTheConsole) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path(), {.historyCount = 20000});
  // Rank 0's calling thread keeps the progress line: both workers have
  // threads of their own, and the second is refused.
  const std::string refused = "the system refused worker thread 2 of 2: " + kRefused.message();
  for (const int processes : {1, 2}) {
    std::istringstream in;
    std::ostringstream out, err;
    EngineIo io{.in = in, .out = out, .err = err, .directory = dir.str(), .simulate = {}, .arguments = {}};
    ParallelSetup setup;
    setup.options = parseOptions({"--yes", "--threads", "2", "--seed", "4"}).options;
    setup.startThread = refusingFrom(1);
    RunState run;
    std::vector<int> aborted;
    if (processes == 1) {
      EXPECT_EQ(runParallelEngine(run, io, setup, ProcessGroup{}), kExitInputFailure);
      EXPECT_NE(err.str().find("Morvek: " + refused + "; run stopped.\n"), std::string::npos) << err.str();
    } else {
      EXPECT_THROW(runParallelEngine(run, io, setup, pairOfProcesses(0, aborted)), std::system_error);
      EXPECT_NE(err.str().find("Morvek: process 0: " + refused + "; run stopped on every process.\n"),
                std::string::npos)
          << err.str();
      EXPECT_EQ(aborted, std::vector<int>{kExitInputFailure});
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "test.dos3"));
  }
}

}  // namespace
