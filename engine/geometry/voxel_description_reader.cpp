#include "voxel_description.h"

// The reader of voxel worlds: the description's JSON to VoxelWorldDescription,
// every refusal naming the description and the member. The volumes come
// through a loader, so that the parsing itself reads no file (the fuzz build
// hands it bytes); readVoxelWorld is the loader of files.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "gzip_bytes.h"
#include "input_error.h"
#include "input_file.h"
#include "material_tables.h"

namespace {

using Json = nlohmann::json;

// Voxel sizes in mm: from a micrometre to a metre.
constexpr double kSmallestVoxel = 1e-3;
constexpr double kLargestVoxel = 1000.0;
// Positions in mm: within a kilometre of the frame's origin.
constexpr double kFarthest = 1e6;
// Densities in g/cm3: from a thousandth of the air's to above the densest
// element's (22.6), as for described phantoms.
constexpr double kLowestDensity = 1e-6;
constexpr double kHighestDensity = 30.0;
// How far the mass fractions of a material may sum from 1.
constexpr double kFractionTolerance = 1e-3;

// The name of a member inside `parent`: "grid.size", "materials[2]".
std::string memberName(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}
std::string elementName(const std::string& parent, size_t index) { return parent + "[" + std::to_string(index) + "]"; }

// Builds the document as nlohmann's own parser would, but refuses a member
// given twice (the parser keeps the last one without a word).
class DocumentBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(std::string file) : file_(std::move(file)) {}

  Json root;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(v); }
  bool binary(binary_t&) override { return add(nullptr); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (stack_.back().container->contains(k))
      throw InputError(file_, 0, memberName(nameOfOpen(), k) + ": the member is given twice");
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    std::string reason = error.what();
    const size_t tag = reason.find("] ");
    if (tag != std::string::npos) reason = reason.substr(tag + 2);
    throw InputError(file_, 0, "not valid JSON: " + reason);
  }

 private:
  // An open object or array; values are added to it, never to those holding it,
  // so that its place stays put while it is open.
  // Each knows its step from the one holding it (".key" or "[index]"), so
  // that the name of a member is put together only for a message: a name
  // kept per level would cost the square of the depth.
  struct Frame {
    Json* container;
    std::string step;
  };

  std::string nameOfOpen() const {
    std::string name;
    for (const Frame& frame : stack_) name += frame.step;
    return name.empty() || name[0] != '.' ? name : name.substr(1);
  }

  bool open(Json value) {
    std::string step;
    if (!stack_.empty()) {
      const Json& parent = *stack_.back().container;
      step = parent.is_object() ? "." + key_ : "[" + std::to_string(parent.size()) + "]";
    }
    Json* at = place(std::move(value));
    stack_.push_back({at, std::move(step)});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *stack_.back().container;
    if (parent.is_object()) {
      Json& member = parent[key_];
      member = std::move(value);
      return &member;
    }
    parent.push_back(std::move(value));
    return &parent.back();
  }

  std::string file_;
  std::vector<Frame> stack_;
  std::string key_;
};

// Typed access to the document, every refusal naming the member.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }

  [[noreturn]] void fail(const std::string& member, const std::string& reason) const {
    throw InputError(file_, 0, member.empty() ? reason : member + ": " + reason);
  }

  // An object with every member of `required` and none beyond `optional`.
  void members(const Json& object, const std::string& member, std::initializer_list<const char*> required,
               std::initializer_list<const char*> optional = {}) const {
    if (!object.is_object()) fail(member, "must be an object { ... }");
    for (const char* name : required)
      if (!object.contains(name))
        fail(member,
             (member.empty() ? "the description lacks" : "lacks") + std::string(" the member \"") + name + "\"");
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* name : required) known = known || key == name;
      for (const char* name : optional) known = known || key == name;
      if (known) continue;
      std::string all;
      for (auto names : {required, optional})
        for (const char* name : names) all += (all.empty() ? "" : ", ") + std::string(name);
      fail(memberName(member, key),
           "an unknown member (" + (member.empty() ? "the description" : member) + " holds " + all + ")");
    }
  }

  std::string text(const Json& v, const std::string& member) const {
    if (!v.is_string() || v.get<std::string>().empty()) fail(member, "must be a non-empty string");
    return v.get<std::string>();
  }

  int64_t whole(const Json& v, const std::string& member, int64_t lowest, int64_t highest) const {
    const bool fits =
        v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(highest) : v.is_number_integer();
    if (!fits || v.get<int64_t>() < lowest || v.get<int64_t>() > highest)
      fail(member, "must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return v.get<int64_t>();
  }

  double within(const Json& v, const std::string& member, double lowest, double highest,
                const std::string& unit) const {
    const bool number = v.is_number() && std::isfinite(v.get<double>());
    if (!number || v.get<double>() < lowest || v.get<double>() > highest)
      fail(member, "must be a number from " + shortNumber(lowest) + " to " + shortNumber(highest) + " (" + unit + ")" +
                       (number ? " (it is " + shortNumber(v.get<double>()) + ")" : ""));
    return v.get<double>();
  }

  // Three numbers, one per axis, each from `lowest` to `highest`.
  std::array<double, 3> triple(const Json& v, const std::string& member, double lowest, double highest,
                               const std::string& unit) const {
    if (!v.is_array() || v.size() != 3) fail(member, "must be a list of three numbers [x, y, z] (" + unit + ")");
    std::array<double, 3> out{};
    for (size_t a = 0; a < 3; ++a) out[a] = within(v[a], elementName(member, a), lowest, highest, unit);
    return out;
  }

  bool flag(const Json& v, const std::string& member) const {
    if (!v.is_boolean()) fail(member, "must be true or false");
    return v.get<bool>();
  }

 private:
  std::string file_;
};

// The direction each index axis points to, by axis: x left or right, y
// posterior or anterior, z superior or inferior; +1 for L, P, S.
constexpr const char* kAxisLetters[3] = {"LR", "PA", "SI"};

int axisSign(char letter) { return letter == 'L' || letter == 'P' || letter == 'S' ? 1 : -1; }

void readGrid(const Reader& r, const Json& grid, VoxelWorldDescription& w) {
  r.members(grid, "grid", {"size", "voxel_mm", "axes"}, {"origin_mm", "isocentre_mm"});
  const Json& size = grid["size"];
  if (!size.is_array() || size.size() != 3) r.fail("grid.size", "must be a list of three voxel counts [nx, ny, nz]");
  int64_t n[3];
  for (size_t a = 0; a < 3; ++a) n[a] = r.whole(size[a], elementName("grid.size", a), 1, INT32_MAX);
  const uint64_t voxels = static_cast<uint64_t>(n[0]) * static_cast<uint64_t>(n[1]) * static_cast<uint64_t>(n[2]);
  if (voxels > kMaxVoxels)
    r.fail("grid.size", std::to_string(n[0]) + " x " + std::to_string(n[1]) + " x " + std::to_string(n[2]) + " = " +
                            std::to_string(voxels) + " voxels, more than the " + std::to_string(kMaxVoxels) +
                            " (2^31) a world may hold");
  w.nx = static_cast<int>(n[0]);
  w.ny = static_cast<int>(n[1]);
  w.nz = static_cast<int>(n[2]);
  w.voxelMm = r.triple(grid["voxel_mm"], "grid.voxel_mm", kSmallestVoxel, kLargestVoxel, "mm");

  const Json& axes = grid["axes"];
  const std::string letters = axes.is_string() ? axes.get<std::string>() : "";
  bool known = letters.size() == 3;
  for (size_t a = 0; known && a < 3; ++a) known = std::strchr(kAxisLetters[a], letters[a]) != nullptr && letters[a];
  if (!known)
    r.fail("grid.axes", (axes.is_string() ? "\"" + letters + "\" is not" : std::string("must be")) +
                            " three letters naming where x, y and z point as their indices grow, in that order: "
                            "x L or R, y P or A, z S or I (z, the rotation axis, runs along the patient's length; "
                            "e.g. \"LPS\")");
  for (size_t a = 0; a < 3; ++a) w.axes[a] = letters[a];

  // By default the grid's centre lies at the frame's origin and is the isocentre.
  const int counts[3] = {w.nx, w.ny, w.nz};
  for (size_t a = 0; a < 3; ++a) w.originMm[a] = -axisSign(w.axes[a]) * 0.5 * (counts[a] - 1) * w.voxelMm[a];
  if (grid.contains("origin_mm"))
    w.originMm = r.triple(grid["origin_mm"], "grid.origin_mm", -kFarthest, kFarthest, "mm");
  for (size_t a = 0; a < 3; ++a)
    w.isocentreMm[a] = w.originMm[a] + axisSign(w.axes[a]) * 0.5 * (counts[a] - 1) * w.voxelMm[a];
  if (grid.contains("isocentre_mm"))
    w.isocentreMm = r.triple(grid["isocentre_mm"], "grid.isocentre_mm", -kFarthest, kFarthest, "mm");
}

// "composition": {"H": 0.105, ...}, mass fractions above 0 and summing to 1
// (within 1E-3; scaled to 1 exactly), elements ordered by atomic number.
std::vector<ElementShare> readComposition(const Reader& r, const Json& composition, const std::string& member) {
  if (!composition.is_object() || composition.empty())
    r.fail(member, "must be an object of element symbols and mass fractions {\"H\": 0.105, ...}");
  std::vector<ElementShare> elements;
  double sum = 0;
  for (const auto& [symbol, value] : composition.items()) {
    const std::string at = memberName(member, symbol);
    const int Z = atomicNumberOf(symbol);
    if (Z == 0)
      r.fail(at, "\"" + symbol +
                     "\" is not the symbol of an element (H to U, written as in the periodic table: "
                     "\"Ca\", not \"CA\")");
    const bool number = value.is_number() && std::isfinite(value.get<double>());
    if (!number || !(value.get<double>() > 0) || value.get<double>() > 1)
      r.fail(at,
             "must be a mass fraction above 0 and at most 1" +
                 (number ? " (it is " + shortNumber(value.get<double>()) + ")" : std::string()) +
                 (number && value.get<double>() > 1 ? "; the composition is given in fractions, not per cent" : ""));
    elements.push_back({Z, value.get<double>()});
    sum += value.get<double>();
  }
  if (std::fabs(sum - 1) > kFractionTolerance)
    r.fail(member, "the mass fractions sum to " + shortNumber(sum) + ", not 1 (within " +
                       shortNumber(kFractionTolerance) + ")");
  for (ElementShare& e : elements) e.massFraction /= sum;
  std::sort(elements.begin(), elements.end(), [](const ElementShare& a, const ElementShare& b) { return a.Z < b.Z; });
  return elements;
}

// The materials, ordered by ID; returns where each ID stands in the list as written.
std::map<int, size_t> readMaterials(const Reader& r, const Json& materials, VoxelWorldDescription& w) {
  if (!materials.is_array() || materials.empty())
    r.fail("materials", "must be a list of materials [{\"id\", \"name\", \"density\", \"composition\"}, ...]");
  std::map<int, size_t> byId;
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < materials.size(); ++i) {
    const std::string at = elementName("materials", i);
    const Json& m = materials[i];
    r.members(m, at, {"id", "name", "density", "composition"}, {"scored"});
    VoxelMaterial v;
    v.id = static_cast<int>(r.whole(m["id"], at + ".id", 0, 255));
    if (auto [seen, added] = byId.emplace(v.id, i); !added)
      r.fail(at + ".id",
             "ID " + std::to_string(v.id) + " is given twice (also " + elementName("materials", seen->second) + ")");
    v.name = r.text(m["name"], at + ".name");
    if (auto [seen, added] = byName.emplace(v.name, i); !added)
      r.fail(at + ".name",
             "the name \"" + v.name + "\" is given twice (also " + elementName("materials", seen->second) + ")");
    v.material.name = v.name;
    v.material.density = r.within(m["density"], at + ".density", kLowestDensity, kHighestDensity, "g/cm3");
    v.material.elements = readComposition(r, m["composition"], at + ".composition");
    if (m.contains("scored")) v.scored = r.flag(m["scored"], at + ".scored");
    if (v.scored && v.id == 0)
      r.fail(at + ".scored",
             "ID 0 cannot be scored: an organ's label is its ID, and label 0 means no organ; "
             "give the material another ID");
    w.materials.push_back(std::move(v));
  }
  std::sort(w.materials.begin(), w.materials.end(),
            [](const VoxelMaterial& a, const VoxelMaterial& b) { return a.id < b.id; });
  return byId;
}

// "file" of a volume member: its bytes, unpacked when the name ends in ".gz",
// exactly `bytesPerVoxel` per voxel.
std::string readVolume(const Reader& r, const Json& volume, const std::string& member, const VolumeLoader& load,
                       size_t bytesPerVoxel, VoxelWorldDescription& w) {
  const std::string name = r.text(volume["file"], member + ".file");
  w.volumeFiles.push_back(name);
  std::string stored;
  try {
    stored = load(name);
  } catch (const InputError& error) {
    r.fail(member + ".file", error.what());
  }
  const size_t expected =
      static_cast<size_t>(w.nx) * static_cast<size_t>(w.ny) * static_cast<size_t>(w.nz) * bytesPerVoxel;
  const std::string shape = std::to_string(w.nx) + " x " + std::to_string(w.ny) + " x " + std::to_string(w.nz) +
                            " voxels of " + std::to_string(bytesPerVoxel) + (bytesPerVoxel == 1 ? " byte" : " bytes");
  const bool packed = name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
  if (!packed) {
    if (stored.size() != expected)
      r.fail(member + ".file", "\"" + name + "\" holds " + std::to_string(stored.size()) + " bytes, not the " +
                                   std::to_string(expected) + " of " + shape);
    return stored;
  }
  GunzipResult unpacked = gunzipBytes(stored, expected);
  if (!unpacked.problem.empty())
    r.fail(member + ".file", "\"" + name + "\" is not a whole gzip file: " + unpacked.problem);
  if (unpacked.overflow || unpacked.bytes.size() != expected)
    r.fail(member + ".file",
           "\"" + name + "\" holds " +
               (unpacked.overflow ? "more than " + std::to_string(expected) : std::to_string(unpacked.bytes.size())) +
               " bytes after gunzip, not the " + std::to_string(expected) + " of " + shape);
  return std::move(unpacked.bytes);
}

std::string voxelAt(const VoxelWorldDescription& w, size_t index) {
  const size_t plane = static_cast<size_t>(w.nx) * static_cast<size_t>(w.ny);
  return "(" + std::to_string(index % w.nx) + ", " + std::to_string(index / w.nx % w.ny) + ", " +
         std::to_string(index / plane) + ")";
}

// Every ID in the volume has a material.
void checkIds(const Reader& r, const VoxelWorldDescription& w, std::array<uint64_t, 256>& counts) {
  counts.fill(0);
  for (uint8_t id : w.ids) ++counts[id];
  std::array<bool, 256> known{};
  for (const VoxelMaterial& m : w.materials) known[static_cast<size_t>(m.id)] = true;
  for (size_t id = 0; id < 256; ++id) {
    if (counts[id] == 0 || known[id]) continue;
    const size_t first = static_cast<size_t>(std::find(w.ids.begin(), w.ids.end(), id) - w.ids.begin());
    r.fail("ids.file", "voxel " + voxelAt(w, first) + " holds ID " + std::to_string(id) + ", which no material has (" +
                           std::to_string(counts[id]) + (counts[id] == 1 ? " voxel holds it)" : " voxels hold it)"));
  }
}

float littleEndianFloat(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  if constexpr (std::endian::native == std::endian::big)
    word = (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

void readDensity(const Reader& r, const Json& density, const VolumeLoader& load, VoxelWorldDescription& w) {
  r.members(density, "density", {"file", "type"});
  if (!density["type"].is_string() || density["type"].get<std::string>() != "float32")
    r.fail("density.type", "must be \"float32\" (little-endian 4-byte floats, g/cm3), the one type read");
  const std::string bytes = readVolume(r, density, "density", load, 4, w);
  w.density.resize(bytes.size() / 4);
  for (size_t v = 0; v < w.density.size(); ++v) {
    const float value = littleEndianFloat(bytes.data() + 4 * v);
    if (!(value >= kLowestDensity && value <= kHighestDensity))
      r.fail("density.file", "voxel " + voxelAt(w, v) + " holds " + shortNumber(value) + ", not a density from " +
                                 shortNumber(kLowestDensity) + " to " + shortNumber(kHighestDensity) + " g/cm3");
    w.density[v] = value;
  }
}

// A label as a key of "names": "1" to the highest, written plainly.
int labelOf(const Reader& r, const std::string& key, const std::string& member, int highest, int bits) {
  int label = 0;
  bool plain = !key.empty() && key.size() <= 5 && key[0] != '0';
  for (char c : key) {
    plain = plain && c >= '0' && c <= '9';
    if (plain) label = 10 * label + (c - '0');
  }
  if (!plain || label > highest)
    r.fail(member, "\"" + key + "\" is not a label: labels are whole numbers from 1 to " + std::to_string(highest) +
                       " (" + std::to_string(bits) + " bits), written without leading zeros");
  return label;
}

void readOrgans(const Reader& r, const Json& organs, const VolumeLoader& load, VoxelWorldDescription& w) {
  r.members(organs, "organs", {"file", "bits", "names"});
  const Json& given = organs["bits"];
  if (!given.is_number_integer() || (given != 8 && given != 16))
    r.fail("organs.bits", "must be 8 or 16 (unsigned labels, 16 bits little-endian)");
  const int bits = given.get<int>();
  const int highest = bits == 8 ? 255 : 65535;
  const Json& names = organs["names"];
  if (!names.is_object() || names.empty())
    r.fail("organs.names", "must be an object of labels and organ names {\"1\": \"Liver\", ...}");
  std::map<std::string, int> byName;
  for (const auto& [key, value] : names.items()) {
    const std::string at = memberName("organs.names", key);
    VoxelOrgan organ{labelOf(r, key, at, highest, bits), r.text(value, at)};
    if (auto [seen, added] = byName.emplace(organ.name, organ.label); !added)
      r.fail(at,
             "the organ name \"" + organ.name + "\" is given twice (also label " + std::to_string(seen->second) + ")");
    w.organs.push_back(std::move(organ));
  }
  std::sort(w.organs.begin(), w.organs.end(),
            [](const VoxelOrgan& a, const VoxelOrgan& b) { return a.label < b.label; });

  const size_t bytesPerVoxel = bits / 8;
  const std::string bytes = readVolume(r, organs, "organs", load, bytesPerVoxel, w);
  w.labels.resize(bytes.size() / bytesPerVoxel);
  std::vector<uint64_t> counts(static_cast<size_t>(highest) + 1, 0);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t v = 0; v < w.labels.size(); ++v) {
    w.labels[v] = bits == 8 ? b[v] : static_cast<uint16_t>(b[2 * v] | (b[2 * v + 1] << 8));
    ++counts[w.labels[v]];
  }
  std::vector<bool> named(counts.size(), false);
  for (const VoxelOrgan& organ : w.organs) named[static_cast<size_t>(organ.label)] = true;
  for (size_t label = 1; label < counts.size(); ++label) {
    if (counts[label] == 0 || named[label]) continue;
    const size_t first = static_cast<size_t>(std::find(w.labels.begin(), w.labels.end(), label) - w.labels.begin());
    r.fail("organs.file", "voxel " + voxelAt(w, first) + " holds label " + std::to_string(label) +
                              ", which organs.names does not name (" + std::to_string(counts[label]) +
                              (counts[label] == 1 ? " voxel holds it)" : " voxels hold it)"));
  }
  for (const VoxelOrgan& organ : w.organs)
    if (counts[static_cast<size_t>(organ.label)] == 0)
      r.fail(memberName("organs.names", std::to_string(organ.label)),
             "no voxel holds label " + std::to_string(organ.label) + " (\"" + organ.name +
                 "\"): an organ without voxels has no mass to take a dose");
}

}  // namespace

VoxelWorldDescription parseVoxelWorld(const std::string& file, std::string_view text, const VolumeLoader& load) {
  DocumentBuilder builder(file);
  Json::sax_parse(text.begin(), text.end(), &builder);
  const Json& root = builder.root;
  const Reader r(file);

  if (!root.is_object()) r.fail("", "the description must be a JSON object { ... }");
  if (!root.contains("voxel_world"))
    r.fail("", "the description lacks the member \"voxel_world\" (the format version, " +
                   std::to_string(kVoxelWorldVersion) + ")");
  if (!root["voxel_world"].is_number_integer() || root["voxel_world"].get<int64_t>() != kVoxelWorldVersion)
    r.fail("voxel_world", "must be " + std::to_string(kVoxelWorldVersion) + ", the format version this engine reads");
  r.members(root, "", {"voxel_world", "name", "grid", "ids", "materials"}, {"density", "organs", "outside"});

  VoxelWorldDescription w;
  w.file = file;
  w.name = r.text(root["name"], "name");
  if (root.contains("outside")) {
    const Json& outside = root["outside"];
    if (!outside.is_string() || (outside.get<std::string>() != "air" && outside.get<std::string>() != "vacuum"))
      r.fail("outside", "must be \"air\" (dry air beyond the grid) or \"vacuum\"");
    w.airOutside = outside.get<std::string>() == "air";
  }
  readGrid(r, root["grid"], w);
  const std::map<int, size_t> materialIndex = readMaterials(r, root["materials"], w);

  r.members(root["ids"], "ids", {"file"});
  const std::string ids = readVolume(r, root["ids"], "ids", load, 1, w);
  w.ids.assign(ids.begin(), ids.end());
  std::array<uint64_t, 256> idCounts{};
  checkIds(r, w, idCounts);

  if (root.contains("density")) readDensity(r, root["density"], load, w);
  if (root.contains("organs")) {
    readOrgans(r, root["organs"], load, w);
  } else {
    for (const VoxelMaterial& m : w.materials) {
      if (!m.scored) continue;
      if (idCounts[static_cast<size_t>(m.id)] == 0)
        r.fail(elementName("materials", materialIndex.at(m.id)) + ".scored",
               "\"" + m.name + "\" is scored, but no voxel holds its ID " + std::to_string(m.id) +
                   ": an organ without voxels has no mass to take a dose");
      w.organs.push_back({m.id, m.name});
    }
  }
  return w;
}

VoxelWorldDescription readVoxelWorld(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return parseVoxelWorld(path, readInputBytes(path), [&folder](const std::string& name) {
    return readInputBytes(!name.empty() && name[0] == '/' ? name : pathInDirectory(folder, name));
  });
}

bool isVoxelWorldFile(const std::string& path) {
  try {
    const Json root = Json::parse(readInputBytes(path), nullptr, false);
    return root.is_object() && root.contains("voxel_world");
  } catch (const std::exception&) {
    return false;
  }
}

std::array<double, 3> voxelCentreMm(const VoxelWorldDescription& w, int i, int j, int k) {
  const int index[3] = {i, j, k};
  std::array<double, 3> at{};
  for (size_t a = 0; a < 3; ++a) at[a] = w.originMm[a] + axisSign(w.axes[a]) * index[a] * w.voxelMm[a];
  return at;
}
