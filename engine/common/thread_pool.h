#pragma once
// The one way the engine runs a loop on several threads: the tally's work
// units, the computed primary's fan blocks and its fine reference's fan pairs.
//
// Indices are handed out in increasing order, each to the next worker that is
// free, so which worker runs an index depends on timing: a caller whose
// result must not depend on the thread count sums in an order of its own
// (the tally's integer sums, the primary's blocks in block order).
//
// Nothing fails quietly. An exception thrown by the loop's body, and a thread
// that the system refuses to start, stop the handing out of indices; the
// workers already running end their current index, and once every one has
// ended the first failure is thrown on the calling thread. A refused thread
// is a std::system_error naming the thread ("the system refused worker thread
// 2 of 4: Resource temporarily unavailable"), which the drivers report on the
// console, and under MPI end every process with, like any other failure.
#include <cstdint>
#include <functional>
#include <thread>

// Starts a thread running `work`, as std::thread's constructor does; a
// starter that throws stands for a system that refuses the thread.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

// How a loop is run. Without onWait the calling thread is worker 0 and the
// others have threads of their own; with it every worker has its own thread
// and the calling thread calls onWait about every waitSeconds until the last
// ends (the parallel mode's progress line).
struct PoolSettings {
  int threads = 1;           // workers; below 1 counts as 1, beyond the indices as their number
  ThreadStarter start = {};  // std::thread when empty
  std::function<void()> onWait = {};
  double waitSeconds = 1.0;
};

// Runs body(index, worker) for every index of [first, last), worker in
// [0, pool.threads) naming the worker that runs it (for state a worker keeps
// from one index to the next). Throws what the first failure threw, after
// every worker has ended; an index not yet handed out when the failure is
// caught never runs. `workerEnds(worker)`, when given, is called on the
// worker's thread once it has no index left (or has failed), so that what the
// worker kept can go while the others still run.
void parallelFor(int64_t first, int64_t last, const PoolSettings& pool, const std::function<void(int64_t index, int worker)>& body,
                 const std::function<void(int worker)>& workerEnds = {});
