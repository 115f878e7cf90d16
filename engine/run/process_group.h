#pragma once
// The processes that share a parallel run. Started without mpirun the group is
// this process alone and MPI is never touched; under mpirun (see
// startedByMpirun) main builds a group whose operations are MPI calls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch_tally.h"
#include "file_digest.h"
#include "options.h"

struct ProcessGroup {
  int rank = 0;
  int size = 1;
  // Whether `ok` holds on every process (each process must call it).
  std::function<bool(bool ok)> allAgree = [](bool ok) { return ok; };
  // Adds every process's moments into rank 0's (exact integer sums).
  std::function<void(DoseMoments&)> reduceToRoot = [](DoseMoments&) {};
  // Adds the parts of batch `batch` (of the span being tallied) that ranks
  // first..last-1 hold into rank last's `sums` (exact integer sums); the
  // others' sums are left as they were. Every rank of first..last calls it
  // with its own part, the batches in increasing order. Alone a process holds
  // the whole of every batch.
  std::function<void(BatchSums& sums, int64_t batch, int first, int last)> addBatchParts = [](BatchSums&, int64_t, int,
                                                                                             int) {};
  // The sum of a number over all processes, on every process.
  std::function<double(double)> sum = [](double x) { return x; };
  // The exact sum of a count over all processes, on every process.
  std::function<int64_t(int64_t)> sumCount = [](int64_t n) { return n; };
  // Every process's text, by rank, on every process.
  std::function<std::vector<std::string>(const std::string&)> gather = [](const std::string& text) {
    return std::vector<std::string>{text};
  };
  // Waits for every process.
  std::function<void()> barrier = [] {};
  // Rank 0 calls add(bytes) with every other rank's `bytes`, in rank order;
  // the other ranks send theirs. Each process calls it once per exchange.
  std::function<void(const std::string& bytes, const std::function<void(const std::string&)>& add)> addToRoot =
      [](const std::string&, const std::function<void(const std::string&)>&) {};
  // Ends every process of the group at once with `status`, wherever the
  // others are; for a failure that the others cannot learn of in time. Alone
  // a process returns from it and ends its run itself.
  std::function<void(int status)> abortAll = [](int) {};
};

// A group of `size` processes simulated within this one, for tests: the
// group of every rank, their batch parts handed over in memory. The ranks
// must run one after another in rank order (the last holder of a batch takes
// the parts of the ranks before it); the collective operations are those of a
// lone process, so the caller adds the ranks' moments itself.
std::vector<ProcessGroup> simulatedProcesses(int size);

// Whether this process was started by mpirun (its launcher leaves the world
// size or the process-manager rank in the environment).
bool startedByMpirun();

// What one process tells the others about the options it was started with:
// every option that shapes the run, parsed, one "--name value" per line.
std::string optionsAnnouncement(const RunOptions& options);

// For announcements by rank: one line per process whose options differ from
// rank 0's, naming each differing option with both values; empty when every
// process was started alike.
std::vector<std::string> optionDisagreements(const std::vector<std::string>& announcements);

// What one process tells the others about the inputs it read: its working
// directory and the digest of every input file.
std::string inputsAnnouncement(const std::string& directory, const std::vector<InputDigest>& inputs);

// For announcements by rank: one line per process whose inputs differ from
// rank 0's, naming the differing files and both working directories; empty
// when every process read the same inputs.
std::vector<std::string> inputDisagreements(const std::vector<std::string>& announcements);
