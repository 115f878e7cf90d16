#pragma once
// Work units of the parallel mode: a batch's histories of one focus position.
// A batch alone is too coarse to keep more than kBatches workers busy; its
// kFocusPositions units spread a run over up to kWorkUnits workers, threads
// and processes alike. Units are numbered batch-major (unit u is position
// u % kFocusPositions + 1 of batch u / kFocusPositions), and every process
// runs one contiguous range of them, so that a process shares at most its
// first and its last batch with other processes.
#include <cstdint>

#include "batch_tally.h"
#include "run_plan.h"

inline constexpr int kWorkUnits = kBatches * kFocusPositions;

inline constexpr int batchOfUnit(int unit) { return unit / kFocusPositions; }
inline constexpr int partOfUnit(int unit) { return unit % kFocusPositions + 1; }

// Units first..last-1.
struct UnitRange {
  int first = 0, last = 0;
  constexpr bool empty() const { return first >= last; }
  constexpr int size() const { return last > first ? last - first : 0; }
  constexpr bool operator==(const UnitRange&) const = default;
};

// The units that process `rank` of `processes` runs: [U rank / P, U (rank + 1) / P).
// Every process gets at least one while processes <= kWorkUnits.
inline constexpr UnitRange unitsOfProcess(int rank, int processes) {
  const int64_t units = kWorkUnits;
  return {static_cast<int>(units * rank / processes), static_cast<int>(units * (rank + 1) / processes)};
}

// The process whose range holds `unit`: the largest rank whose range starts
// at or before it.
inline constexpr int processOfUnit(int unit, int processes) {
  return static_cast<int>((int64_t{unit + 1} * processes - 1) / kWorkUnits);
}

// The processes that hold units of batch `batch`: ranks first..last (a range
// may be empty when there are more processes than units; such a rank holds
// nothing and takes part with empty sums). The last one completes the batch.
struct BatchHolders {
  int first = 0, last = 0;
  constexpr bool shared() const { return first != last; }
  constexpr bool holds(int rank) const { return first <= rank && rank <= last; }
};

inline constexpr BatchHolders holdersOfBatch(int batch, int processes) {
  return {processOfUnit(batch * kFocusPositions, processes),
          processOfUnit(batch * kFocusPositions + kFocusPositions - 1, processes)};
}
