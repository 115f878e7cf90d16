// The reader of organ tables: any text is read or refused with an InputError
// naming the file; the rows it accepts hold finite numbers, no negative mass
// or deviation and no id twice, so the writer takes them, and its text reads
// back as the same rows up to the digits it keeps.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "organ_table.h"

namespace {

// `b` is `a` kept to `digits` significant digits.
bool rounded(double a, double b, int digits) {
  return std::fabs(a - b) <= std::pow(10.0, 1 - digits) * std::fabs(a) + 1e-300;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<OrganRow> rows;
  try {
    rows = parseOrganTableCsv("organs.csv", text);
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("organs.csv") == 0, "a refusal that names no file");
    return 0;
  }
  std::set<int> ids;
  for (const OrganRow& r : rows) {
    expect::check(ids.insert(r.id).second, "an id twice");
    for (double v : {r.massG, r.evPerHistory, r.evPerHistorySd, r.percentAirKerma, r.percentAirKermaSd})
      expect::check(std::isfinite(v), "a number that is not finite");
    expect::check(r.massG >= 0 && r.evPerHistorySd >= 0 && r.percentAirKermaSd >= 0, "a negative mass or deviation");
  }
  std::vector<OrganRow> again;
  try {
    again = parseOrganTableCsv("again.csv", organTableCsv(rows));
  } catch (const InputError& error) {
    expect::fail(std::string("the writer's text is refused: ") + error.what());
  }
  expect::check(again.size() == rows.size(), "rows lost in writing");
  for (size_t n = 0; n < rows.size(); ++n) {
    const OrganRow &a = rows[n], &b = again[n];
    expect::check(a.id == b.id && a.organ == b.organ, "an id or name differs after writing");
    expect::check(rounded(a.massG, b.massG, 6) && rounded(a.evPerHistory, b.evPerHistory, 6) &&
                      rounded(a.percentAirKerma, b.percentAirKerma, 6),
                  "a value differs after writing by more than its rounding");
    expect::check(
        rounded(a.evPerHistorySd, b.evPerHistorySd, 3) && rounded(a.percentAirKermaSd, b.percentAirKermaSd, 3),
        "a deviation differs after writing by more than its rounding");
  }
  return 0;
}
