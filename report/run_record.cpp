#include "run_record.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

RecordContent parseRunRecord(const std::string& text) {
  const RecordParse parse = parseRecordText(text);
  if (!parse.record) throw std::runtime_error(parse.problem);
  return *parse.record;
}

std::string regionTableDisagreement(const RegionTable& recorded, const RegionTable& computed) {
  // The file's rounding, and a little more for the engine's 4-byte floats.
  constexpr double relative = 0.0051;
  for (int r = 0; r < kRegionCount; ++r) {
    const RegionDose& a = recorded[std::size_t(r)];
    const RegionDose& b = computed[std::size_t(r)];
    // A row for a region the phantom does not have is no disagreement: an
    // older engine wrote one of 0 (it is left out where the table is used).
    if (!b.present) continue;
    if (!a.present) return std::string(kRegionNames[std::size_t(r)]) + " not recorded, but the phantom has it";
    const struct {
      const RegionFigure *mine, *theirs;
      const char* name;
    } figures[] = {
        {&a.total, &b.total, "total"}, {&a.primary, &b.primary, "primary"}, {&a.scattered, &b.scattered, "scattered"}};
    for (const auto& f : figures)
      if (!(std::fabs(f.mine->value - f.theirs->value) <= relative * std::fabs(f.theirs->value) + 1e-30)) {
        std::ostringstream text;
        text.precision(4);
        text << kRegionNames[std::size_t(r)] << ' ' << f.name << ' ' << f.mine->value << " against " << f.theirs->value;
        return text.str();
      }
  }
  return {};
}
