#include "parallel_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "process_group.h"
#include "regions.h"
#include "result_file.h"
#include "run_plan.h"
#include "seed_spread.h"
#include "simulation.h"
#include "synthetic_run.h"
#include "target_rounds.h"
#include "work_units.h"

namespace {

struct Estimate {
  std::unique_ptr<DoseGrid> dose = std::make_unique<DoseGrid>();
  std::unique_ptr<DoseGrid> sd = std::make_unique<DoseGrid>();
  std::vector<float> totalSd = std::vector<float>(kTotalUncertaintyValues);
};

std::unique_ptr<RunState> syntheticRun(float histories) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, histories);
  return run;
}

// A parallel run of `processes` simulated processes, each with `threads`
// threads, their moments merged as the MPI reduction merges them.
Estimate parallelRun(const RunState& run, uint64_t seed, int threads, int processes = 1) {
  const RunInputs inputs{run.conditions, run.tables, run.phantom};
  DoseMoments total;
  const std::vector<ProcessGroup> group = simulatedProcesses(processes);
  for (int rank = 0; rank < processes; ++rank) {
    std::atomic<int64_t> done{0};
    total.merge(runBatches(inputs, {seed, threads}, done, {}, 1.0, group[rank]));
  }
  Estimate e;
  estimateDose(total, *e.dose, *e.sd, e.totalSd.data());
  return e;
}

bool sameBits(const DoseGrid& a, const DoseGrid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ParallelRun, SameFileBytesForAnyNumberOfThreadsAndProcesses) {
  auto run = syntheticRun(60000.0f);
  const Estimate one = parallelRun(*run, 11, 1);
  std::string dos3, sd3, sdt3;
  formatResultFile(dos3, run->conditions, *one.dose);
  formatResultFile(sd3, run->conditions, *one.sd);
  formatTotalUncertaintyFile(sdt3, run->conditions, one.totalSd.data());
  struct Case {
    int threads, processes;
  } cases[] = {{2, 1}, {3, 1}, {1, 2}, {2, 3}};
  for (const Case& c : cases) {
    const Estimate other = parallelRun(*run, 11, c.threads, c.processes);
    std::string dos3Other, sd3Other, sdt3Other;
    formatResultFile(dos3Other, run->conditions, *other.dose);
    formatResultFile(sd3Other, run->conditions, *other.sd);
    formatTotalUncertaintyFile(sdt3Other, run->conditions, other.totalSd.data());
    EXPECT_TRUE(dos3Other == dos3) << c.threads << " threads x " << c.processes << " processes";
    EXPECT_TRUE(sd3Other == sd3) << c.threads << " threads x " << c.processes << " processes";
    EXPECT_TRUE(sdt3Other == sdt3) << c.threads << " threads x " << c.processes << " processes";
  }
  const Estimate otherSeed = parallelRun(*run, 12, 2);
  EXPECT_FALSE(sameBits(*otherSeed.dose, *one.dose)) << "another seed, other histories";
  EXPECT_FALSE(sameBits(*otherSeed.sd, *one.sd));
  int withDose = 0, withSigma = 0, withTotalSigma = 0;
  for (int iy = 1; iy <= kDoseDepth; ++iy)
    for (int ia = 1; ia <= kDoseLateral; ++ia) {
      withDose += one.dose->at(1, ia, 1, iy) > 0.0f, withSigma += one.sd->at(1, ia, 1, iy) > 0.0f;
      withTotalSigma += one.totalSd[(iy - 1) * kDoseLateral + (ia - 1)] > 0.0f;
    }
  EXPECT_GT(withDose, 1000) << "the comparison covers real values";
  EXPECT_GT(withSigma, 1000);
  EXPECT_GT(withTotalSigma, 1000);
}

TEST(ParallelRun, RunsExactlyTheHistoriesOfEveryPositionAndBin) {
  auto run = syntheticRun(123457.0f);
  int64_t batches = 0;
  for (int b = 0; b < kBatches; ++b) batches += historiesOfBatchRun(run->conditions, b);
  EXPECT_EQ(batches, historiesOfRun(run->conditions));
  std::atomic<int64_t> done{0};
  runBatches({run->conditions, run->tables, run->phantom}, {1, 2}, done);
  EXPECT_EQ(done.load(), historiesOfRun(run->conditions));
}

// Estimates of the groups first..last-1 of `groups`, on `processes` simulated
// processes of `threads` threads, tallied in the spans `cuts` (group indices
// where a new tally starts) into one set of moments, as a run with a target
// adds its rounds.
DoseMoments groupsOf(const RunState& run, uint64_t seed, int threads, int processes, int64_t groups,
                     const std::vector<int64_t>& cuts) {
  const RunInputs inputs{run.conditions, run.tables, run.phantom};
  DoseMoments moments;
  const std::vector<ProcessGroup> group = simulatedProcesses(processes);
  for (size_t k = 0; k + 1 < cuts.size(); ++k)
    for (int rank = 0; rank < processes; ++rank) {
      std::atomic<int64_t> done{0};
      tallySpan(inputs, {seed, threads}, group[rank], {cuts[k], cuts[k + 1], groups}, moments, done);
    }
  return moments;
}

// A run in groups: the batches of a group are the same whichever tally runs
// them, so rounds that add groups give the moments of one tally of all of
// them, bit for bit, on any number of threads and processes; the batch count
// follows the groups, and the histories are those of the groups.
TEST(ParallelRun, GroupsAddNewBatchesWithTheSameBitsHoweverTheRunIsCut) {
  auto run = syntheticRun(60000.0f);
  const DoseMoments whole = groupsOf(*run, 3, 1, 1, 8, {0, 3});
  EXPECT_EQ(whole.batches, 3 * kBatches);
  struct Case {
    int threads, processes;
    std::vector<int64_t> cuts;
  } cases[] = {{2, 1, {0, 1, 3}}, {2, 3, {0, 1, 2, 3}}, {1, 65, {0, 2, 3}}};
  for (const Case& c : cases)
    EXPECT_TRUE(groupsOf(*run, 3, c.threads, c.processes, 8, c.cuts) == whole)
        << c.threads << " threads x " << c.processes << " processes, " << c.cuts.size() - 1 << " tallies";
  int64_t histories = 0;
  for (int64_t batch = 0; batch < 3 * kBatches; ++batch)
    histories += historiesOfSpanBatch(run->conditions, {0, 3, 8}, batch);
  EXPECT_EQ(histories, historiesOfUnits(run->conditions, {0, 3, 8}, {0, 3 * kWorkUnits}));
  int64_t expected = 0;
  forEachUnit(run->conditions, [&](int, int, int64_t n) { expected += stratumHistoriesAt(n, 3, 8); });
  EXPECT_EQ(histories, expected);
  EXPECT_FALSE(groupsOf(*run, 3, 2, 1, 8, {1, 4}) == whole) << "other groups draw other numbers";
}

// The sigma of a run of several groups (more batches, each an equal share of
// every stratum) matches the spread of its estimate over seeds, as that of a
// fixed-size run does (ReportedUncertaintyMatchesTheSpreadOverSeeds: the same
// bounds, some 90 sd of the ratio away from 1, so a false alarm is
// practically impossible, while a normalisation that missed the batch count
// would be off by a factor 1.4 here).
TEST(ParallelRun, SigmaOfARunInGroupsMatchesTheSpreadOverSeeds) {
  const int seeds = 20;
  auto run = syntheticRun(120000.0f);
  std::vector<Estimate> runs(seeds);
  for (int s = 0; s < seeds; ++s) {
    const DoseMoments moments = groupsOf(*run, 500 + s, 2, 1, 8, {0, 1, 2});
    ASSERT_EQ(moments.batches, 2 * kBatches);
    estimateDose(moments, *runs[s].dose, *runs[s].sd, runs[s].totalSd.data());
  }
  const SeedSpread spread = centralSlabSpreadOfRuns(runs), total = centralSlabTotalSpreadOfRuns(runs);
  EXPECT_TRUE(spreadWithin(spread, 10000, 0.9, 1.1));
  EXPECT_TRUE(spreadWithin(total, 5000, 0.9, 1.1));
  std::printf("run of two groups: spread over seeds / reported sigma %.4f (%d cells), of the total %.4f (%d cells)\n",
              spread.ratio, spread.cells, total.ratio, total.cells);
}

// Work units in contiguous ranges: they cover the run once, every process has
// work while there are no more processes than units, and the holders of a
// batch are the processes whose ranges meet it. The batch exchange relies on
// each process handing over at most one part, that of its last batch, to a
// higher rank, after it has taken those of its first batch.
TEST(WorkUnits, RangesCoverTheRunAndEveryBatchKnowsItsHolders) {
  for (int processes : {1, 2, 3, 7, 63, 64, 65, 200, 575, 576, 577, 1000}) {
    int expectedFirst = 0;
    for (int rank = 0; rank < processes; ++rank) {
      const UnitRange units = unitsOfProcess(rank, processes);
      ASSERT_EQ(units.first, expectedFirst) << processes << " processes, rank " << rank;
      expectedFirst = units.last;
      if (processes <= kWorkUnits) {
        EXPECT_GE(units.size(), 1) << processes << " processes, rank " << rank;
      }
      EXPECT_LE(units.size(), (kWorkUnits + processes - 1) / processes) << processes << " processes";
      for (int unit = units.first; unit < units.last; ++unit)
        ASSERT_EQ(processOfUnit(unit, processes), rank) << processes << " processes, unit " << unit;
      int handedOver = 0, shared = 0;
      for (int batch = 0; batch < kBatches; ++batch) {
        const BatchHolders holders = holdersOfBatch(batch, processes);
        if (!holders.holds(rank)) continue;
        shared += holders.shared();
        if (rank == holders.last) continue;
        ++handedOver;
        EXPECT_TRUE(units.empty() || batchOfUnit(units.last - 1) == batch)
            << processes << " processes, rank " << rank << " hands over batch " << batch << ", not its last";
      }
      EXPECT_LE(handedOver, 1) << processes << " processes, rank " << rank;
      EXPECT_LE(shared, 2) << processes << " processes, rank " << rank;
    }
    EXPECT_EQ(expectedFirst, kWorkUnits) << processes << " processes";
    for (int batch = 0; batch < kBatches; ++batch) {
      const BatchHolders holders = holdersOfBatch(batch, processes);
      int lowest = processes, highest = -1;
      for (int part = 1; part <= kFocusPositions; ++part) {
        const int unit = batch * kFocusPositions + part - 1;
        ASSERT_EQ(batchOfUnit(unit), batch);
        ASSERT_EQ(partOfUnit(unit), part);
        lowest = std::min(lowest, processOfUnit(unit, processes));
        highest = std::max(highest, processOfUnit(unit, processes));
      }
      EXPECT_EQ(holders.first, lowest) << processes << " processes, batch " << batch;
      EXPECT_EQ(holders.last, highest) << processes << " processes, batch " << batch;
    }
  }
}

// A run split over simulated processes, each running its own units on its own
// threads and handing the parts of shared batches to their last holder, adds
// up to the same estimate, bit for bit, for any number of processes (7, 65
// and 200 share batches between processes, 64 does not) and threads. And no
// process waits without work.
TEST(ParallelRun, SameEstimateForAnyProcessCountWithEveryProcessBusy) {
  auto run = syntheticRun(40000.0f);
  const RegionCells regions = regionCells(run->phantom);
  const RunInputs inputs{run->conditions, run->tables, run->phantom, Estimator::Analog, nullptr, &regions};
  struct Result {
    std::string dos3, sd3, sdt3;
    RegionTable regions;
  };
  auto runOn = [&](int processes, int threads) {
    DoseMoments moments;  // as the reduction to rank 0 adds them
    const std::vector<ProcessGroup> group = simulatedProcesses(processes);
    int64_t histories = 0;
    for (int rank = 0; rank < processes; ++rank) {
      std::atomic<int64_t> done{0};
      tallySpan(inputs, {21, threads}, group[rank], BatchSpan{}, moments, done);
      EXPECT_GT(done.load(), 0) << "rank " << rank << " of " << processes << " ran nothing";
      EXPECT_EQ(done.load(),
                historiesOfUnits(run->conditions, BatchSpan{}, unitsOfProcess(rank, processes)));
      histories += done.load();
    }
    EXPECT_EQ(histories, historiesOfRun(run->conditions)) << processes << " processes";
    EXPECT_EQ(moments.batches, kBatches) << processes << " processes: every batch completed once";
    Estimate e;
    estimateDose(moments, *e.dose, *e.sd, e.totalSd.data());
    Result r;
    formatResultFile(r.dos3, run->conditions, *e.dose);
    formatResultFile(r.sd3, run->conditions, *e.sd);
    formatTotalUncertaintyFile(r.sdt3, run->conditions, e.totalSd.data());
    r.regions = estimateRegions(moments, regions, *e.dose);
    return r;
  };
  const Result one = runOn(1, 1);
  EXPECT_GT(one.regions[0].total.value, 0.0);
  ASSERT_TRUE(one.regions[0].total.sd.has_value());
  EXPECT_GT(*one.regions[0].total.sd, 0.0);
  struct Case {
    int processes, threads;
  } cases[] = {{1, 3}, {7, 2}, {64, 1}, {65, 1}, {200, 2}};
  for (const Case& c : cases) {
    const Result other = runOn(c.processes, c.threads);
    const std::string where = std::to_string(c.processes) + " processes x " + std::to_string(c.threads) + " threads";
    EXPECT_TRUE(other.dos3 == one.dos3) << where;
    EXPECT_TRUE(other.sd3 == one.sd3) << where;
    EXPECT_TRUE(other.sdt3 == one.sdt3) << where;
    for (int k = 0; k < kRegionCount; ++k)
      for (auto figure : {&RegionDose::total, &RegionDose::primary, &RegionDose::scattered}) {
        EXPECT_EQ((other.regions[k].*figure).value, (one.regions[k].*figure).value) << where << ", region " << k;
        EXPECT_EQ((other.regions[k].*figure).sd, (one.regions[k].*figure).sd) << where << ", region " << k;
      }
  }
}

// Region totals of one batch grid (raw units), and the statistics of a ratio
// of sums over batches.
struct Region {
  const char* name;
  int m;  // 0 both classes, 1 primary, 2 scattered
  int iaMax, iyMax, izMax;
};
constexpr Region kRegions[] = {
    {"centre block (|x|, |y| < 1 cm, |z| < 0.5 cm), total", 0, 10, 10, 1},
    {"central slab (|z| < 0.5 cm), total", 0, 160, 110, 1},
    {"whole phantom, primary", 1, 160, 110, 20},
    {"whole phantom, scattered", 2, 160, 110, 20},
};

template <class Grid>
double regionTotal(const Grid& g, const Region& r) {
  double total = 0;
  for (int m = 1; m <= 2; ++m) {
    if (r.m != 0 && r.m != m) continue;
    for (int iz = 1; iz <= r.izMax; ++iz)
      for (int iy = 1; iy <= r.iyMax; ++iy)
        for (int ia = 1; ia <= r.iaMax; ++ia) total += g.value[m - 1][iz - 1][iy - 1][ia - 1];
  }
  return total;
}

TEST(ParallelRun, AgreesWithTheExactModeOnRegionTotals) {
  const float histories = 400000.0f;
  auto run = syntheticRun(histories);
  // The exact mode's run.
  auto exact = std::make_unique<RunState>(*run);
  forEachUnit(exact->conditions, [&](int part, int bin, int64_t n) {
    if (n > 0) simulateHistories(*exact, part, bin, n);
  });
  // The parallel mode's batches one by one, so that each region's ratio gets
  // its own uncertainty from the batch totals.
  const RunInputs inputs{run->conditions, run->tables, run->phantom};
  const int regions = std::size(kRegions);
  std::vector<double> d(kBatches * regions), a(kBatches);
  auto grid = std::make_unique<BatchGrid>();
  std::atomic<int64_t> done{0};
  for (int b = 0; b < kBatches; ++b) {
    grid->clear();
    runBatch(inputs, 2024, b, *grid, done);
    a[b] = grid->kerma;
    for (int r = 0; r < regions; ++r) d[b * regions + r] = regionTotal(*grid, kRegions[r]);
  }
  double A = 0;
  for (double x : a) A += x;
  for (int r = 0; r < regions; ++r) {
    double D = 0;
    for (int b = 0; b < kBatches; ++b) D += d[b * regions + r];
    const double R = D / A;
    double var = 0;  // of D - R A over the batches, the delta method's numerator
    for (int b = 0; b < kBatches; ++b) {
      const double e = d[b * regions + r] - R * a[b];
      var += e * e;
    }
    var *= double(kBatches) / (kBatches - 1);
    const double sigma = std::sqrt(var) / A;
    const double exactR = regionTotal(exact->dose, kRegions[r]) / exact->air.kerma;
    // The exact mode's estimate has the same spread as the parallel one (same
    // physics, same history count): the difference has sd sqrt(2) sigma. At 4
    // sd each of the four regions raises a false alarm with probability 6e-5.
    EXPECT_LT(std::fabs(R - exactR), 4.0 * std::sqrt(2.0) * sigma)
        << kRegions[r].name << ": parallel " << R << " +- " << sigma << ", exact " << exactR;
    EXPECT_LT(sigma, 0.1 * R) << kRegions[r].name << ": enough histories to mean something";
  }
}

TEST(ParallelRun, ReportedUncertaintyMatchesTheSpreadOverSeeds) {
  // 20 runs with different seeds. For every cell of the central slab that holds
  // dose, the spread of its 20 values is compared with the sigma the runs
  // report: sqrt(sum of sample variances / sum of mean reported variances)
  // must lie in 0.9..1.1. Both sums estimate the same total variance. One
  // cell's sample variance of 20 values has a relative sd of sqrt(2 / 19) =
  // 0.32 for normal values; summed over the ~29000 cells with dose (both
  // classes) the ratio's own sd is about 0.001 (measured: mean 0.998, sd
  // 0.0011 over ten other sets of 20 seeds), so 0.9..1.1 is some 90 sd away:
  // a false alarm is practically impossible (far below 1e-9), while a
  // variance of the wrong scale (that of a batch instead of the run: sigma off
  // by a factor 8) fails at once. The reference's own share of sigma is
  // checked with exact numbers in DoseMomentsTest.
  const int seeds = 20;
  auto run = syntheticRun(60000.0f);
  std::vector<Estimate> runs;
  for (int s = 0; s < seeds; ++s) runs.push_back(parallelRun(*run, 1000 + s, 2));
  const SeedSpread spread = centralSlabSpreadOfRuns(runs);
  EXPECT_TRUE(spreadWithin(spread, 10000, 0.9, 1.1));
  std::printf("spread over seeds / reported sigma, central slab: %.4f over %d cells\n", spread.ratio, spread.cells);
  // The same for the total dose and its own sigma (same bounds, about half
  // the cells, so sd about 0.0016).
  const SeedSpread total = centralSlabTotalSpreadOfRuns(runs);
  EXPECT_TRUE(spreadWithin(total, 5000, 0.9, 1.1));
  std::printf("spread over seeds / reported sigma of the total, central slab: %.4f over %d cells\n", total.ratio,
              total.cells);
}

// Which processes read other inputs than rank 0, and what the refusal names.
TEST(ProcessInputs, DisagreementsNameTheFilesAndBothDirectories) {
  const std::vector<InputDigest> base = {{"ICRUSoft.dat", "aa"}, {"joken.dat", "bb"}, {"Chest-Adult.dat", "cc"}};
  auto with = [&](std::vector<InputDigest> inputs, size_t at, InputDigest changed) {
    inputs[at] = changed;
    return inputs;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<InputDigest>> ranks;
    std::vector<std::string> expected;  // pieces of each line, in order
  } cases[] = {
      {"the same inputs everywhere", {base, base, base}, {}},
      {"another conditions file",
       {base, with(base, 1, {"joken.dat", "dd"})},
       {"process 1 read other inputs than process 0 (joken.dat): process 0 runs in /d0, process 1 in /d1"}},
      {"another phantom map",
       {base, with(base, 2, {"Chest-5.dat", "ee"})},
       {"process 1 read other inputs than process 0 (Chest-Adult.dat, Chest-5.dat)"}},
      {"only the third process differs",
       {base, base, with(base, 0, {"ICRUSoft.dat", "ff"})},
       {"process 2 read other inputs than process 0 (ICRUSoft.dat): process 0 runs in /d0, process 2 in /d2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> announcements;
    for (size_t r = 0; r < c.ranks.size(); ++r)
      announcements.push_back(inputsAnnouncement("/d" + std::to_string(r), c.ranks[r]));
    const std::vector<std::string> lines = inputDisagreements(announcements);
    ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << c.name << ": " << lines[i];
  }
}

// Processes started with other options than rank 0's are named with each
// differing option and both values; the same options however written (order,
// "=" or not) agree, since the parsed options are compared.
TEST(ProcessGroupOptions, DifferingOptionsAreNamedWithBothValues) {
  auto announce = [](const std::vector<std::string>& args) {
    const ParsedOptions p = parseOptions(args);
    EXPECT_TRUE(p.run) << p.text;
    return optionsAnnouncement(p.options);
  };
  const std::string base = announce({"--yes", "--threads", "1", "--energy", "60"});
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> others;  // ranks 1..
    std::vector<std::string> expected;             // pieces of each line, in order
  } cases[] = {
      {"the same options, written otherwise", {{"--energy=60", "--threads=1", "--yes"}}, {}},
      {"another energy",
       {{"--yes", "--threads", "1", "--energy", "80"}},
       {"process 1 was started with other options than process 0 (--energy 80 on process 1, 60 on process 0)"}},
      {"another field and a seed, on the third process only",
       {{"--yes", "--threads", "1", "--energy", "60"},
        {"--yes", "--threads", "1", "--energy", "60", "--field", "rectangle", "--seed", "4"}},
       {"process 2 was started with other options than process 0 (--seed 4 on process 2, 1 on process 0; --field "
        "rectangle on process 2, arc on process 0)"}},
      {"a beam on one process only",
       {{"--yes", "--threads", "1"}},
       {"--energy (not given) on process 1, 60 on process 0"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> announcements = {base};
    for (const auto& args : c.others) announcements.push_back(announce(args));
    const std::vector<std::string> lines = optionDisagreements(announcements);
    ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << c.name << ": " << lines[i];
  }
}

}  // namespace
