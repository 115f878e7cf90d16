// The reader of voxel worlds: the input is the description's text, then a
// NUL byte, then the bytes every volume file it names holds (gunzipped for a
// ".gz" name, as from a file). Any input is read or refused with an
// InputError naming the description, and a world it accepts holds what the
// grid builder relies on: volumes of one value per voxel, a material for
// every ID, compositions summing to 1, organs of distinct labels in
// ascending order, and labels that name them.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "expect.h"
#include "input_error.h"
#include "voxel_description.h"

namespace {

bool normalPositive(double value) { return std::isnormal(value) && value > 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  const std::string_view text = input.substr(0, end);
  const std::string volume(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
  VoxelWorldDescription w;
  try {
    w = parseVoxelWorld("world.json", text, [&volume](const std::string&) { return volume; });
  } catch (const InputError& error) {
    expect::check(std::string(error.what()).find("world.json: ") == 0, "a refusal that names no description");
    return 0;
  }
  const uint64_t voxels = uint64_t(w.nx) * uint64_t(w.ny) * uint64_t(w.nz);
  expect::check(w.nx > 0 && w.ny > 0 && w.nz > 0 && voxels <= kMaxVoxels, "a bad grid size");
  expect::check(w.ids.size() == voxels, "an ID volume of the wrong size");
  expect::check(w.density.empty() || w.density.size() == voxels, "a density volume of the wrong size");
  expect::check(w.labels.empty() || w.labels.size() == voxels, "a label volume of the wrong size");
  for (double v : w.voxelMm) expect::check(normalPositive(v), "a voxel size that is not positive");
  for (size_t a = 0; a < 3; ++a)
    expect::check(std::isfinite(w.originMm[a]) && std::isfinite(w.isocentreMm[a]), "a position not finite");
  int material[256];
  for (int& m : material) m = -1;
  int last = -1;
  for (size_t m = 0; m < w.materials.size(); ++m) {
    const VoxelMaterial& v = w.materials[m];
    expect::check(v.id > last && v.id <= 255, "materials not in ascending ID order");
    last = v.id;
    material[v.id] = static_cast<int>(m);
    expect::check(normalPositive(v.material.density), "a material density that is not positive");
    double sum = 0;
    for (const ElementShare& e : v.material.elements) {
      expect::check(e.Z >= 1 && e.Z <= 92 && e.massFraction > 0, "a bad element");
      sum += e.massFraction;
    }
    expect::check(!v.material.elements.empty() && std::fabs(sum - 1) < 1e-12, "fractions not summing to 1");
  }
  for (uint8_t id : w.ids) expect::check(material[id] >= 0, "an ID without a material");
  for (float d : w.density) expect::check(normalPositive(d), "a voxel density that is not positive");
  std::vector<bool> organ(65536, false);
  last = 0;
  for (const VoxelOrgan& o : w.organs) {
    expect::check(o.label > last && o.label <= 65535 && !o.name.empty(), "organs not in ascending label order");
    last = o.label;
    organ[static_cast<size_t>(o.label)] = true;
  }
  for (uint16_t label : w.labels) expect::check(label == 0 || organ[label], "a label without an organ");
  return 0;
}
