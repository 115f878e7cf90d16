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
  KeptBatches kept;
  TargetRun run;
  int64_t histories = 0;
  RoundSpan span{0, 0, firstRoundPlan(ceiling), ceiling};
  for (;;) {
    if (hooks.starts) hooks.starts(span);
    for (int b = 0; b < kBatches; ++b) histories += historiesOfBatchRound(inputs.conditions, b, span);
    run.moments =
        runRound(inputs, share, span, kept, done, root ? hooks.wait : std::function<void()>{}, waitSeconds, group);
    group.reduceToRoot(run.moments);
    ++run.rounds;
    bool goOn = span.to < ceiling;
    int64_t next = 0;
    RoundOutcome outcome{span.round, histories};
    if (root) {
      // The computed parts of the histories run so far: every stratum at its
      // share of the planned size.
      run.referenceError = computeExpectedParts(
          inputs, [&](int64_t n) { return stratumHistoriesAt(n, span.to, ceiling); }, share.threads,
          share.startThread, run.moments);
      run.sigma = centreRelativeUncertainty(estimateFromMoments(run.moments), regions);
      run.byTarget = run.sigma <= target;
      goOn = goOn && !run.byTarget;
      next = nextRoundPlan(span.to, ceiling, run.sigma, target);
      // sigma ~ 1/sqrt(N): the run so far scaled by (sigma / target)^2, at
      // least the next round's end.
      outcome.sigma = run.sigma;
      outcome.expected = std::min(static_cast<double>(ceiling),
                                  std::max(historiesForTarget(static_cast<double>(histories), run.sigma, target),
                                           static_cast<double>(goOn ? next : span.to)));
    }
    if (hooks.ends) hooks.ends(outcome);
    if (!group.allAgree(!root || goOn)) break;
    span = {span.round + 1, span.to, group.sumCount(root ? next : 0), ceiling};
  }
  return run;
}
