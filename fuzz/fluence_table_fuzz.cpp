// The engine's spectrum table (--spectrum): a table it accepts gives finite
// weights from 0 up with a positive total on bins 10..300 only; a refusal
// names the file.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "fluence_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  BinWeights weights;
  try {
    weights = binWeightsOfTable("beam.csv", text);
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("beam.csv") == 0, "a refusal that names no file");
    return 0;
  }
  double total = 0;
  for (int bin = 0; bin <= kSpectrumBins; ++bin) {
    const double w = weights[size_t(bin)];
    expect::check(std::isfinite(w), "a weight that is not finite");
    expect::check(w >= 0, "a negative weight");
    expect::check(bin >= 10 || w == 0, "a weight below 5 keV");
    total += w;
  }
  expect::check(total > 0, "an accepted table without fluence");
  return 0;
}
