#pragma once
// The first lines of the tables the system itself writes (the report's
// region and comparison tables, the validation's volume table): one home, so
// that the writers and the front end's spectrum list agree on what is not a
// spectrum.
#include <array>
#include <string_view>

namespace veltaro {

inline constexpr std::string_view kRegionTableHeader = "region,total,total_sd,primary,primary_sd,scattered,scattered_sd";
inline constexpr std::string_view kCompareTableHeader = "region,total,other_total,ratio,ratio_sd,runs";
inline constexpr std::string_view kVolumeTableHeader = "volume,ev_per_history,ev_per_history_sd,field";

// Whether a file whose first line is `firstLine` is one of those tables.
inline bool isOwnTable(std::string_view firstLine) {
  for (std::string_view header : std::array{kRegionTableHeader, kCompareTableHeader, kVolumeTableHeader})
    if (firstLine.starts_with(header)) return true;
  return false;
}

}  // namespace veltaro
