#include "target_rounds.h"

#include <algorithm>
#include <cmath>

int64_t stratumHistoriesAt(int64_t histories, int64_t planned, int64_t ceiling) {
  if (planned <= 0) return 0;
  if (planned >= ceiling) return histories;
  // Both factors are below 2^63: the product fits 128 bits exactly.
  const unsigned __int128 product = static_cast<unsigned __int128>(histories) * static_cast<uint64_t>(planned);
  return static_cast<int64_t>(product / static_cast<uint64_t>(ceiling));
}

int64_t groupsOfTargetRun(int64_t histories) {
  if (histories <= 0) return 1;
  const int64_t groups = std::clamp((histories + kFirstRoundHistories - 1) / kFirstRoundHistories, int64_t{8},
                                    kMostGroups);
  return std::min(groups, histories);
}

double historiesForTarget(double histories, double sigma, double target) {
  if (!std::isfinite(sigma)) return INFINITY;
  const double ratio = sigma / target;
  return histories * ratio * ratio;
}

int64_t nextRoundPlan(int64_t planned, int64_t ceiling, double sigma, double target) {
  if (planned >= ceiling) return ceiling;
  const double size = static_cast<double>(planned);
  const double wanted = std::clamp(historiesForTarget(size, sigma, target) * kRoundMargin, size * kLeastRoundGrowth,
                                   size * kMostRoundGrowth);
  if (wanted >= static_cast<double>(ceiling)) return ceiling;
  return std::max(planned + 1, static_cast<int64_t>(std::ceil(wanted)));
}
