// The viewer's result-file reader: the header and the 704,000 dose values,
// each value compared with strtod of its field or word.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "expect.h"
#include "result_reader.h"

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What one field or word should give: a value, or unreadable (nullopt);
// `either` when the C library calls it out of range, where both are fair.
struct Expected {
  std::optional<double> value;
  bool either = false;
};

Expected expectedOf(std::string_view token) {
  while (!token.empty() && separator(token.front())) token.remove_prefix(1);
  while (!token.empty() && separator(token.back())) token.remove_suffix(1);
  if (token.empty() || expect::plainNumberLength(token) != token.size()) return {};
  const expect::Decimal d = expect::strtodOf(token);
  return {d.value, d.outOfRange};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto cube = std::make_unique<DoseCube>();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto header = parseResultHeader(text)) {
    // Line 2, after its blanks, starts with the lung density.
    std::string_view line = text.substr(text.find('\n') + 1);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const size_t length = expect::strictNumberLength(line);
    expect::check(length > 0, "header accepted without a lung density");
    const expect::Decimal d = expect::strtodOf(line.substr(0, length));
    if (!d.outOfRange) expect::check(header->lungDensity == d.value, "lung density differs from strtod");
  }

  const DoseLoad load = loadDoseCube(text, *cube);
  const double* values = cube->fileOrderBegin();

  // The same walk, independently: seven header lines, then lines of the
  // engine's layout field by field and other lines word by word.
  std::string_view rest = text.substr(skipLines(text, resultHeaderLines));
  size_t place = 0, read = 0, unreadable = 0;
  bool uncertain = false;
  auto compare = [&](std::string_view token) {
    const Expected e = expectedOf(token);
    const double got = values[place++];
    if (e.either) {
      uncertain = true;
      return;
    }
    if (e.value) {
      ++read;
      if (got != *e.value)
        expect::fail("dose value " + std::to_string(place) + " differs from strtod: " + expect::shown(token));
    } else {
      ++unreadable;
      if (got != 0.0) expect::fail("unreadable value " + std::to_string(place) + " is not 0: " + expect::shown(token));
    }
  };
  while (!rest.empty() && place < DoseCube::valuesInFile) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() == 1440 && DoseCube::valuesInFile - place >= 160) {
      for (size_t f = 0; f < 160; ++f) compare(line.substr(9 * f, 9));
    } else {
      size_t i = 0;
      while (place < DoseCube::valuesInFile) {
        while (i < line.size() && separator(line[i])) ++i;
        if (i == line.size()) break;
        const size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        compare(line.substr(start, i - start));
      }
    }
  }
  for (size_t n = place; n < DoseCube::valuesInFile; ++n)
    if (values[n] != 0.0) expect::fail("a value beyond the file is not 0");
  if (!uncertain) {
    expect::check(load.read == read, "count of values read differs");
    expect::check(load.unreadable == unreadable, "count of unreadable values differs");
  }
  expect::check(load.read + load.unreadable == place, "places filled differ");
  for (int column : {1, 80, 160})
    expect::check(cube->at(0, column, 1, 1) == cube->at(1, column, 1, 1) + cube->at(2, column, 1, 1),
                  "total is not the sum");
  return 0;
}
