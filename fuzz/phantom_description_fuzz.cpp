// The reader of phantom descriptions (--phantom): any text is read or refused
// with an InputError naming the file, and a description it accepts holds
// what the loader relies on: three slabs mirror-symmetric along the axis,
// one or two materials, cells of normal positive widths reaching the box,
// lengths and densities that are normal positive floats.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "phantom_description.h"

namespace {

bool normalPositive(float value) { return std::isnormal(value) && value > 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PhantomDescription d;
  try {
    d = parsePhantomDescription("phantom.json", text);
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("phantom.json") == 0, "a refusal that names no file");
    return 0;
  }
  expect::check(d.slabs.size() == 3, "not three slabs");
  expect::check(d.slabs[0].thickness == d.slabs[2].thickness, "slabs 1 and 3 of different thickness");
  expect::check(d.slabs[0].codeMaterial == d.slabs[2].codeMaterial, "slabs 1 and 3 of different materials");
  expect::check(!d.materials.empty() && d.materials.size() <= 2, "not one or two materials");
  for (float v : {d.width, d.depth, d.length, d.air.density})
    expect::check(normalPositive(v), "a size or density that is not a normal positive float");
  for (const auto& m : d.materials) expect::check(m.densityFromLung || normalPositive(m.density), "a bad density");
  for (const auto* widths : {&d.columnWidths, &d.rowWidths}) {
    expect::check(!widths->empty() && widths->size() <= size_t(kMaxAxisCells), "a bad number of cells");
    for (float w : *widths) expect::check(normalPositive(w), "a cell width that is not a normal positive float");
  }
  expect::check(!d.mapFile.empty() || d.cylinder.has_value(), "neither a map file nor a cylinder");
  return 0;
}
