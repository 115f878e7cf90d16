// The front end's spectrum-file reader: a file it accepts is one the graphs
// and joken.dat can use, and its direction count is the file's first field.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "halvit_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltaro::SpectrumData spectrum;
  spectrum.Distance[25] = 123.0;  // a value from an earlier reading
  const veltaro::SpectrumProblem problem = veltaro::parseSpectrum(text, spectrum);
  if (!problem.ok()) {
    expect::check(spectrum.Distance[25] == 123.0 && spectrum.CommentLine.empty(), "a refused file changed the data");
    return 0;
  }
  const int n = spectrum.LastDirection;
  expect::check(n >= 0 && n <= 25, "direction count out of 0..25");
  double centreMax = 0;
  for (int j = 1; j <= veltaro::kEnergyBins; ++j) {
    centreMax = std::max(centreMax, spectrum.Fluence[0][j]);
    for (int i = 0; i <= n; ++i)
      if (!std::isfinite(spectrum.Fluence[i][j])) expect::fail("non-finite fluence");
  }
  for (int i = 0; i <= n; ++i)
    expect::check(std::isfinite(spectrum.Distance[i]) && std::isfinite(spectrum.AlThickness[i]), "non-finite profile");
  expect::check(spectrum.CentreMax == centreMax && centreMax > 0, "CentreMax is not the centre spectrum's maximum");
  if (n < 25) expect::check(spectrum.Distance[25] == 123.0, "a direction beyond N was overwritten");

  // The first field after the comment line holds N.
  std::string_view rest = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
  rest = rest.substr(rest.find('\n') + 1);
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r' || rest[i] == '\n')) ++i;
  if (i < rest.size() && rest[i] != '"') {
    size_t end = rest.find_first_of(",\r\n", i);
    std::string_view field = rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    if (!field.empty() && expect::plainNumberLength(field) == field.size())
      expect::check(expect::strtodOf(field).value == n, "N differs from the first field: " + expect::shown(field));
  }
  return 0;
}
