#pragma once
// The rounds of a run with a target uncertainty. The history count is
// divided into groups of kBatches batches (BatchSpan), and every round adds
// whole groups of new batches, each an equal share of every stratum (focus
// position, energy bin): after any round the batch totals are independent and
// identically distributed, and their spread gives an honest sigma. The run's
// size after each round is decided from the tallies alone (never from
// timing), so the files are the same for any thread and process count.
#include <cstdint>

// The size of a group, and so of the first round, before anything is known
// about the uncertainty: enough for a usable estimate of it (about 16000
// histories per batch).
inline constexpr int64_t kFirstRoundHistories = int64_t{1} << 20;

// The most groups a run may have: the batch word of the streams is 32 bits.
inline constexpr int64_t kMostGroups = int64_t{1} << 26;

// A round grows the run to at least this factor of its size so far (so that a
// round just short of the target ends soon) and at most to the second factor
// (so that an estimate from a small first round cannot overshoot wildly).
inline constexpr double kLeastRoundGrowth = 1.1;
inline constexpr double kMostRoundGrowth = 64.0;
// The run size predicted from sigma ~ 1/sqrt(N) is raised by this factor, so
// that the next round usually reaches the target instead of stopping just
// above it.
inline constexpr double kRoundMargin = 1.03;

// A stratum of `histories` histories (its share of the full run) has run
// floor(histories * planned / ceiling) of them once `planned` of the
// `ceiling` groups have run. Every stratum thus grows in proportion and
// reaches its full count at planned == ceiling.
int64_t stratumHistoriesAt(int64_t histories, int64_t planned, int64_t ceiling);

// The groups into which a run of `histories` histories is divided: groups of
// about kFirstRoundHistories, but at least 8 (so that a small run too ends as
// soon as it may) and at most kMostGroups; never more than the histories
// (and 1 for none).
int64_t groupsOfTargetRun(int64_t histories);

// The histories a run needs for `target` per cent when `histories` gave
// `sigma` per cent (sigma ~ 1/sqrt(N)); infinite when sigma is unknown.
double historiesForTarget(double histories, double sigma, double target);

// The planned size after the next round (in groups), from the planned size
// so far and its measured sigma (per cent; not finite when no centre cell
// holds dose yet). Always more than `planned` while planned < ceiling, never
// above the ceiling.
int64_t nextRoundPlan(int64_t planned, int64_t ceiling, double sigma, double target);
