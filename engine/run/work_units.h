#pragma once
// Work units of the parallel mode: a batch's histories of one focus position.
// A batch alone is too coarse to keep more than kBatches workers busy; its
// kFocusPositions units spread a group of kBatches batches over up to
// kWorkUnits workers, threads and processes alike. Units are numbered
// batch-major (unit u is position u % kFocusPositions + 1 of batch u /
// kFocusPositions), over every batch of the groups a tally runs at once
// (`units` of them, kWorkUnits for one group), and every process runs one
// contiguous range of them, so that a process shares at most its first and
// its last batch with other processes.
#include <cstdint>

#include "batch_tally.h"
#include "run_plan.h"

inline constexpr int kWorkUnits = kBatches * kFocusPositions;

inline constexpr int64_t batchOfUnit(int64_t unit) { return unit / kFocusPositions; }
inline constexpr int partOfUnit(int64_t unit) { return static_cast<int>(unit % kFocusPositions) + 1; }

// Units first..last-1.
struct UnitRange {
  int64_t first = 0, last = 0;
  constexpr bool empty() const { return first >= last; }
  constexpr int64_t size() const { return last > first ? last - first : 0; }
  constexpr bool operator==(const UnitRange&) const = default;
};

// The units that process `rank` of `processes` runs of `units`: [U rank / P,
// U (rank + 1) / P). Every process gets at least one while processes <= U.
// U P stays below 2^63 (U at most 2^26 groups of kWorkUnits units, P an int).
inline constexpr UnitRange unitsOfProcess(int rank, int processes, int64_t units = kWorkUnits) {
  return {units * rank / processes, units * (rank + 1) / processes};
}

// The process whose range holds `unit`: the largest rank whose range starts
// at or before it.
inline constexpr int processOfUnit(int64_t unit, int processes, int64_t units = kWorkUnits) {
  return static_cast<int>((static_cast<__int128>(unit + 1) * processes - 1) / units);
}

// The processes that hold units of batch `batch`: ranks first..last (a range
// may be empty when there are more processes than units; such a rank holds
// nothing and takes part with empty sums). The last one completes the batch.
struct BatchHolders {
  int first = 0, last = 0;
  constexpr bool shared() const { return first != last; }
  constexpr bool holds(int rank) const { return first <= rank && rank <= last; }
};

inline constexpr BatchHolders holdersOfBatch(int64_t batch, int processes, int64_t units = kWorkUnits) {
  return {processOfUnit(batch * kFocusPositions, processes, units),
          processOfUnit(batch * kFocusPositions + kFocusPositions - 1, processes, units)};
}
