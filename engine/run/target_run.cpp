#include "target_run.h"

#include <algorithm>

#include "parallel_estimate.h"
#include "run_plan.h"
#include "target_rounds.h"

TargetRun runToTarget(const RunInputs& inputs, const BatchShare& share, const ProcessGroup& group, double target,
                      std::atomic<int64_t>& done, const RoundHooks& hooks, double waitSeconds) {
  const bool root = group.rank == 0;
  const int64_t ceiling = historiesOfRun(inputs.conditions);
  const RegionCells regions = inputs.regions ? *inputs.regions : regionCells(inputs.phantom);
  TargetRun run{DoseMoments(planesFor(inputs)), {}};
  int64_t histories = 0;
  const int64_t groups = groupsOfTargetRun(ceiling);
  BatchSpan span{0, 1, groups};
  // The computed parts are computed for the first round and, between the
  // rounds, scaled with the histories (every stratum grows in proportion),
  // so that the other processes do not wait for them each round; the run's
  // last round computes them again for the histories it ran.
  ComputedParts first;
  int64_t firstHistories = 0;
  for (int round = 0;; ++round) {
    if (hooks.starts) hooks.starts(span);
    histories += historiesOfUnits(inputs.conditions, span, {0, span.units()});
    // Every process adds the round's batches to its moments; rank 0 takes in
    // the others' and they start again from none, so that every batch is
    // counted once.
    tallySpan(inputs, share, group, span, run.moments, done, root ? hooks.wait : std::function<void()>{},
              waitSeconds);
    group.reduceToRoot(run.moments);
    if (!root) run.moments.clear();
    ++run.rounds;
    bool goOn = span.last < groups;
    int64_t next = 0;
    RoundOutcome outcome{round, histories};
    if (root) {
      // The computed parts of the histories run so far: every stratum at its
      // share of the groups run.
      auto computeNow = [&] {
        return computeExpectedParts(
            inputs, [&](int64_t n) { return stratumHistoriesAt(n, span.last, groups); }, share.threads,
            share.startThread);
      };
      const PoolSettings pool{share.threads, share.startThread};
      if (round == 0) {
        first = computeNow();
        firstHistories = histories;
        run.computed = first;
      } else {
        run.computed = scaledParts(first, static_cast<double>(histories) / static_cast<double>(firstHistories));
      }
      run.sigma = centreRelativeUncertainty(estimateFromMoments(run.moments, run.computed, nullptr, pool), regions);
      run.byTarget = run.sigma <= target;
      goOn = goOn && !run.byTarget;
      if (!goOn && round > 0) {
        // The last round: the parts exactly for the histories run.
        run.computed = computeNow();
        run.sigma = centreRelativeUncertainty(estimateFromMoments(run.moments, run.computed, nullptr, pool), regions);
      }
      next = nextRoundPlan(span.last, groups, run.sigma, target);
      // sigma ~ 1/sqrt(N): the run so far scaled by (sigma / target)^2, at
      // least the next round's end.
      const double groupHistories = static_cast<double>(histories) / static_cast<double>(span.last);
      outcome.sigma = run.sigma;
      outcome.expected =
          std::min(static_cast<double>(ceiling),
                   std::max(historiesForTarget(static_cast<double>(histories), run.sigma, target),
                            goOn ? static_cast<double>(next) * groupHistories : static_cast<double>(histories)));
    }
    if (hooks.ends) hooks.ends(outcome);
    if (!group.allAgree(!root || goOn)) break;
    span = {span.last, group.sumCount(root ? next : 0), groups};
  }
  return run;
}
