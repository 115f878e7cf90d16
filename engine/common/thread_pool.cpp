#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// What the workers of one loop share: the next index to hand out, the first
// failure, and how many workers with threads of their own are still running.
class Loop {
 public:
  Loop(int64_t first, int64_t last, const std::function<void(int64_t, int)>& body, const std::function<void(int)>& ends)
      : next_(first), last_(last), body_(body), ends_(ends) {}

  // Runs indices on `worker` until none is left or something failed, then
  // ends the worker.
  void work(int worker) {
    try {
      for (int64_t index; (index = next_.fetch_add(1)) < last_;) body_(index, worker);
    } catch (...) {
      fail(std::current_exception());
    }
    if (!ends_) return;
    try {
      ends_(worker);
    } catch (...) {
      fail(std::current_exception());
    }
  }

  // Keeps the first failure and hands out no further index.
  void fail(std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(failing_);
    if (!failure_) failure_ = std::move(error);
    next_ = last_;
  }

  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  void addRunning(int workers) {
    const std::lock_guard<std::mutex> lock(ending_);
    running_ += workers;
  }

  void endRunning() {
    const std::lock_guard<std::mutex> lock(ending_);
    if (--running_ == 0) ended_.notify_all();
  }

  // Waits until the running workers have ended, calling onWait about every
  // `seconds` meanwhile. A waiter that throws fails the loop and is not
  // called again.
  void waitForRunning(const std::function<void()>& onWait, double seconds) {
    std::unique_lock<std::mutex> lock(ending_);
    if (!onWait) {
      ended_.wait(lock, [&] { return running_ == 0; });
      return;
    }
    const auto tick = std::chrono::duration<double>(seconds);
    bool calling = true;
    while (!ended_.wait_for(lock, tick, [&] { return running_ == 0; })) {
      if (!calling) continue;
      lock.unlock();
      try {
        onWait();
      } catch (...) {
        fail(std::current_exception());
        calling = false;
      }
      lock.lock();
    }
  }

 private:
  std::atomic<int64_t> next_;  // wide enough that the workers' last fetches past the end cannot wrap
  const int64_t last_;
  const std::function<void(int64_t, int)>& body_;
  const std::function<void(int)>& ends_;
  std::mutex failing_;
  std::exception_ptr failure_;
  std::mutex ending_;
  std::condition_variable ended_;
  int running_ = 0;
};

std::thread startThread(const ThreadStarter& start, std::function<void()> work) {
  if (!start) return std::thread(std::move(work));
  std::thread thread = start(std::move(work));
  // A starter that hands back no thread started none.
  if (!thread.joinable()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return thread;
}

// What a refused thread is reported as: the system's reason, and which thread.
std::exception_ptr refusal(int worker, int workers) {
  const std::string which =
      "the system refused worker thread " + std::to_string(worker + 1) + " of " + std::to_string(workers);
  try {
    throw;
  } catch (const std::system_error& error) {
    return std::make_exception_ptr(std::system_error(error.code(), which));
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

void parallelFor(int64_t first, int64_t last, const PoolSettings& pool, const std::function<void(int64_t index, int worker)>& body,
                 const std::function<void(int worker)>& workerEnds) {
  const int64_t count = last - first;
  if (count <= 0) return;
  const int workers = static_cast<int>(std::clamp<int64_t>(pool.threads, 1, count));
  // Without a waiter the calling thread is worker 0.
  const int own = pool.onWait ? 0 : 1;
  Loop loop(first, last, body, workerEnds);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers));  // so that keeping a started thread cannot throw
  loop.addRunning(workers - own);
  for (int worker = own; worker < workers; ++worker) {
    try {
      threads.push_back(startThread(pool.start, [&loop, worker] {
        loop.work(worker);
        loop.endRunning();
      }));
    } catch (...) {
      // The workers started end after their current index; this one and
      // those after it never run.
      loop.fail(refusal(worker, workers));
      loop.addRunning(-(workers - worker));
      break;
    }
  }
  if (own == 1) loop.work(0);
  loop.waitForRunning(pool.onWait, pool.waitSeconds);
  for (std::thread& thread : threads) thread.join();
  loop.rethrowFailure();
}
