// The reader of dose volumes (NRRD): any bytes are read or refused with an
// InputError naming the file; a volume it accepts holds a value for every
// component of every voxel, spacings that are positive finite numbers, unit
// directions and a finite origin; and when the writer takes it, the writer's
// bytes read back as the same volume (spacings and directions, which the file
// holds as their products, up to rounding).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "nrrd_volume.h"

namespace {

double lengthOf(const std::array<double, 3>& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NrrdVolume v;
  try {
    v = parseNrrd("dose.nrrd", bytes);
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("dose.nrrd") == 0, "a refusal that names no file");
    return 0;
  }
  expect::check(v.nx >= 1 && v.ny >= 1 && v.nz >= 1 && v.components >= 1, "a size below 1");
  expect::check(v.values.size() == v.valueCount(), "values not of the sizes");
  expect::check(4 * v.values.size() < size, "more values than the bytes hold");
  expect::check(v.componentLabels.empty() || v.componentLabels.size() == size_t(v.components),
                "component labels of another count");
  for (int a = 0; a < 3; ++a) {
    expect::check(std::isfinite(v.spacingMm[a]) && v.spacingMm[a] > 0, "a spacing that is not positive and finite");
    expect::check(std::isfinite(v.originMm[a]), "an origin that is not finite");
    expect::check(std::fabs(lengthOf(v.directions[size_t(a)]) - 1) <= 1e-12, "a direction not of unit length");
  }

  std::string written;
  try {
    written = nrrdBytes(v);
  } catch (const std::invalid_argument&) {
    return 0;  // a label, key or value another writer may write and this one does not
  }
  NrrdVolume again;
  try {
    again = parseNrrd("again.nrrd", written);
  } catch (const InputError& error) {
    expect::fail(std::string("the writer's bytes are refused: ") + error.what());
  }
  expect::check(again.nx == v.nx && again.ny == v.ny && again.nz == v.nz && again.components == v.components,
                "sizes differ after writing");
  expect::check(again.componentLabels == v.componentLabels, "component labels differ after writing");
  expect::check(again.space == v.space && again.unit == v.unit && again.keyValues == v.keyValues,
                "space, unit or key-values differ after writing");
  for (size_t a = 0; a < 3; ++a) {
    expect::check(again.originMm[a] == v.originMm[a], "origin differs after writing");
    expect::check(std::fabs(again.spacingMm[a] - v.spacingMm[a]) <= 1e-12 * v.spacingMm[a],
                  "spacing differs after writing");
    for (size_t c = 0; c < 3; ++c)
      expect::check(std::fabs(again.directions[a][c] - v.directions[a][c]) <= 1e-12, "direction differs after writing");
  }
  expect::check(std::memcmp(again.values.data(), v.values.data(), 4 * v.values.size()) == 0,
                "values differ after writing");
  return 0;
}
