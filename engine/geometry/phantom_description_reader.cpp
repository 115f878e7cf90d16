#include "phantom_description.h"

// The reader of descriptions: JSON to PhantomDescription with every refusal
// tied to a line. Apart from the loading so that it stands alone (the fuzz
// build takes it with the text readers only).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <nlohmann/json.hpp>
#include <set>

#include "input_error.h"
#include "input_file.h"
#include "result_layout.h"

namespace {

using Json = nlohmann::json;

// Line numbers of positions in the text, found by counting newlines from the
// position asked before, so that reading a description takes time in
// proportion to its size (the parser asks for a line at every value).
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  // The line (1-based) of the last character before `end` that is not blank:
  // the line of a token the parser has just read, whatever it read ahead.
  int lineBefore(size_t end) {
    size_t last = std::min(end, text_.size());
    while (last > 0 && isBlank(text_[last - 1])) --last;
    if (last == 0) return 1;
    return 1 + newlinesBefore(last - 1);
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // Newlines in text[0, position).
  int newlinesBefore(size_t position) {
    for (; at_ < position; ++at_) count_ += text_[at_] == '\n';
    for (; at_ > position; --at_) count_ -= text_[at_ - 1] == '\n';
    return count_;
  }

  std::string_view text_;
  size_t at_ = 0;
  int count_ = 0;
};

// An input iterator over the text that remembers how far the parser has read,
// so that every value can be given the line it stands on.
struct TrackedIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at = nullptr;
  const char** furthest = nullptr;
  reference operator*() const { return *at; }
  TrackedIterator& operator++() {
    ++at;
    if (at > *furthest) *furthest = at;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const { return at == other.at; }
  bool operator!=(const TrackedIterator& other) const { return at != other.at; }
};

// Builds the document while recording the line of every value by its JSON
// pointer; refuses duplicate members.
class LineRecorder : public nlohmann::json_sax<Json> {
 public:
  LineRecorder(std::string_view text, const char* begin, const char** furthest, std::string file)
      : lines_(text), begin_(begin), furthest_(furthest), file_(std::move(file)) {}

  Json root;
  std::unordered_map<std::string, int> lines;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(v); }
  bool binary(binary_t&) override { return add(nullptr); }
  bool start_object(std::size_t) override {
    add(Json::object());
    stack_.push_back({pending_, true, 0, pendingValue_});
    return true;
  }
  bool key(string_t& k) override {
    if (stack_.back().container->contains(k)) throw InputError(file_, line(), "the member \"" + k + "\" is given twice");
    pendingKey_ = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    add(Json::array());
    stack_.push_back({pending_, false, 0, pendingValue_});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    std::string reason = error.what();
    const size_t colon = reason.find(": ");
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    const size_t byte = position > 0 ? position - 1 : 0;
    throw InputError(file_, lines_.lineBefore(byte + 1), "not valid JSON: " + reason);
  }

 private:
  // An open object or array. Its value stays where it is while it is open:
  // values are added to it, never to the array or object holding it.
  struct Frame {
    std::string pointer;
    bool object;
    int index;
    Json* container;
  };

  int line() { return lines_.lineBefore(static_cast<size_t>(*furthest_ - begin_)); }

  static std::string escaped(const std::string& key) {
    std::string out;
    for (char c : key) out += c == '~' ? "~0" : (c == '/' ? "~1" : std::string(1, c));
    return out;
  }

  bool add(Json value) {
    std::string pointer;
    if (stack_.empty()) {
      root = std::move(value);
      pendingValue_ = &root;
    } else {
      Frame& frame = stack_.back();
      pointer = frame.pointer + "/" + (frame.object ? escaped(pendingKey_) : std::to_string(frame.index++));
      Json& parent = *frame.container;
      if (frame.object) {
        Json& member = parent[pendingKey_];
        member = std::move(value);
        pendingValue_ = &member;
      } else {
        parent.push_back(std::move(value));
        pendingValue_ = &parent.back();
      }
    }
    lines[pointer] = line();
    pending_ = pointer;
    return true;
  }

  LineCounter lines_;
  const char* begin_;
  const char** furthest_;
  std::string file_;
  std::vector<Frame> stack_;
  std::string pending_, pendingKey_;
  Json* pendingValue_ = nullptr;
};

// The range of lengths a description may give, in cm: from 10 micrometres
// (a cell narrower than that is no phantom the dose grid's 1 mm cells can
// show) to 10 m.
constexpr double kShortestLength = 1e-3;
constexpr double kLongestLength = 1000.0;
// Densities in g/cm3: from a thousandth of the air's to above the densest
// element's (22.6).
constexpr double kLowestDensity = 1e-6;
constexpr double kHighestDensity = 30.0;

// Typed access to the document with every refusal tied to a line.
class Reader {
 public:
  Reader(std::string file, const Json& root, const std::unordered_map<std::string, int>& lines)
      : file_(std::move(file)), root_(root), lines_(lines) {}

  [[noreturn]] void fail(const std::string& pointer, const std::string& reason) const {
    auto found = lines_.find(pointer);
    throw InputError(file_, found == lines_.end() ? 0 : found->second, reason);
  }

  const Json& at(const std::string& pointer) const { return root_[Json::json_pointer(pointer)]; }

  // An object with exactly the members `required` and any of `optional`.
  void members(const std::string& pointer, const std::string& what, std::initializer_list<const char*> required,
               std::initializer_list<const char*> optional = {}) const {
    const Json& object = at(pointer);
    if (!object.is_object()) fail(pointer, what + " must be an object { ... }");
    for (const char* name : required)
      if (!object.contains(name)) fail(pointer, what + " lacks the member \"" + name + "\"");
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* name : required) known = known || key == name;
      for (const char* name : optional) known = known || key == name;
      if (!known) fail(pointer + "/" + key, what + " has an unknown member \"" + key + "\"");
    }
  }

  double number(const std::string& pointer, const std::string& what) const {
    const Json& v = at(pointer);
    if (!v.is_number() || !std::isfinite(v.get<double>())) fail(pointer, what + " must be a number (cm)");
    return v.get<double>();
  }

  // A number from `lowest` to `highest` (both positive and within the range
  // of a 4-byte float, so that the value stays a normal positive number as
  // the engine's floats hold it: 1e-50 would become 0 and 1e39 infinity).
  double within(const std::string& pointer, const std::string& what, double lowest, double highest) const {
    const Json& v = at(pointer);
    const bool number = v.is_number() && std::isfinite(v.get<double>());
    if (!number || v.get<double>() < lowest || v.get<double>() > highest ||
        !std::isnormal(static_cast<float>(v.get<double>())))
      fail(pointer, what + " must be a number from " + shortNumber(lowest) + " to " + shortNumber(highest) +
                        (number ? " (it is " + shortNumber(v.get<double>()) + ")" : ""));
    return v.get<double>();
  }

  double length(const std::string& pointer, const std::string& what) const {
    return within(pointer, what, kShortestLength, kLongestLength);
  }

  int whole(const std::string& pointer, const std::string& what, int lowest, int highest) const {
    const Json& v = at(pointer);
    if (!v.is_number_integer() || v.get<int64_t>() < lowest || v.get<int64_t>() > highest)
      fail(pointer, what + " must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return static_cast<int>(v.get<int64_t>());
  }

  std::string text(const std::string& pointer, const std::string& what) const {
    const Json& v = at(pointer);
    if (!v.is_string() || v.get<std::string>().empty()) fail(pointer, what + " must be a non-empty string");
    return v.get<std::string>();
  }

 private:
  std::string file_;
  const Json& root_;
  const std::unordered_map<std::string, int>& lines_;
};

// Cell widths given as runs [count, width], e.g. [[55, 0.2], [1, 10.0], [55, 0.2]].
std::vector<float> cellWidths(const Reader& r, const std::string& pointer, const std::string& what) {
  const Json& runs = r.at(pointer);
  if (!runs.is_array() || runs.empty()) r.fail(pointer, what + " must be a list of [count, width in cm] pairs");
  std::vector<float> widths;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string run = pointer + "/" + std::to_string(i);
    if (!runs[i].is_array() || runs[i].size() != 2)
      r.fail(run, what + ": each entry must be a pair [count, width in cm]");
    const int count = r.whole(run + "/0", what + ": the count of cells", 1, kMaxAxisCells);
    const float width = static_cast<float>(r.length(run + "/1", what + ": the cell width (cm)"));
    if (widths.size() + static_cast<size_t>(count) > static_cast<size_t>(kMaxAxisCells))
      r.fail(run, what + " hold more than " + std::to_string(kMaxAxisCells) + " cells, the most the grid can hold");
    widths.insert(widths.end(), static_cast<size_t>(count), width);
  }
  return widths;
}

DescribedMaterial material(const Reader& r, const std::string& pointer, const std::string& what, bool isAir) {
  if (isAir)
    r.members(pointer, what, {"tables", "density", "energy_transfer"});
  else
    r.members(pointer, what, {"name", "tables", "density"});
  DescribedMaterial m;
  m.name = isAir ? kAirMaterial : r.text(pointer + "/name", what + ": \"name\"");
  if (!isAir && m.name == kAirMaterial)
    r.fail(pointer + "/name", "\"air\" is the name of the described air; a material needs another name");
  m.tables = r.text(pointer + "/tables", what + ": \"tables\"");
  const Json& density = r.at(pointer + "/density");
  if (!isAir && density.is_string() && density.get<std::string>() == "lung density")
    m.densityFromLung = true;
  else
    m.density = static_cast<float>(r.within(pointer + "/density",
                                            what + ": \"density\"" + (isAir ? "" : " (or \"lung density\")") +
                                                " in g/cm3",
                                            kLowestDensity, kHighestDensity));
  if (isAir) m.energyTransfer = r.text(pointer + "/energy_transfer", what + ": \"energy_transfer\"");
  return m;
}

double sum(const std::vector<float>& widths) {
  double total = 0;
  for (float w : widths) total += w;
  return total;
}

// "regions": {"centre" | "anterior" | "lateral": {"x", "y", "diameter"}}, in
// cm about the rotation axis. A disc must lie inside the box and inside the
// dose grid, which holds |x| < 16 cm and |y| < 11 cm.
void regionDiscs(const Reader& r, PhantomDescription& d) {
  r.members("/regions", "\"regions\"", {}, {"centre", "anterior", "lateral"});
  const char* names[3] = {"centre", "anterior", "lateral"};
  for (size_t k = 0; k < 3; ++k) {
    const std::string pointer = std::string("/regions/") + names[k];
    if (!r.at("/regions").contains(names[k])) continue;
    const std::string what = std::string("the ") + names[k] + " region";
    r.members(pointer, what, {"x", "y", "diameter"});
    RegionDisc disc;
    disc.x = r.number(pointer + "/x", what + ": x");
    disc.y = r.number(pointer + "/y", what + ": y");
    disc.diameter = r.length(pointer + "/diameter", what + ": the diameter (cm)");
    const double radius = disc.diameter / 2.0;
    if (std::fabs(disc.x) + radius > 0.5 * d.width + 1e-9 || std::fabs(disc.y) + radius > 0.5 * d.depth + 1e-9)
      r.fail(pointer, what + " does not lie inside the box");
    if (std::fabs(disc.x) + radius > 0.1 * kDoseLateral + 1e-9 || std::fabs(disc.y) + radius > 0.1 * kDoseDepth + 1e-9)
      r.fail(pointer, what + " does not lie inside the dose grid (|x| < " + std::to_string(kDoseLateral / 10) +
                          " cm, |y| < " + std::to_string(kDoseDepth / 10) + " cm)");
    d.regionDiscs[k] = disc;
  }
}

// "box" and the map's "columns" and "rows", which must reach the box's far
// faces: a point inside the box beyond the grid would leave the phantom there.
void readBoxAndGrid(const Reader& r, PhantomDescription& d) {
  r.members("/box", "\"box\"", {"width", "depth", "length"});
  d.width = static_cast<float>(r.length("/box/width", "the box width (cm)"));
  d.depth = static_cast<float>(r.length("/box/depth", "the box depth (cm)"));
  d.length = static_cast<float>(r.length("/box/length", "the box length (cm)"));

  d.columnWidths = cellWidths(r, "/columns", "\"columns\"");
  d.rowWidths = cellWidths(r, "/rows", "\"rows\"");
  if (sum(d.columnWidths) < d.width - 1e-4) r.fail("/columns", "the columns do not reach the box width");
  if (sum(d.rowWidths) < d.depth - 1e-4) r.fail("/rows", "the rows do not reach the box depth");
}

// "map": a map file, or a cylinder of one code in another that fits the box.
void readMap(const Reader& r, const Json& root, PhantomDescription& d) {
  const Json& map = root["map"];
  if (!map.is_object() || map.size() != 1 || !(map.contains("file") || map.contains("cylinder")))
    r.fail("/map", "\"map\" must be an object holding either \"file\" or \"cylinder\"");
  if (map.contains("file")) {
    d.mapFile = r.text("/map/file", "the map file");
    return;
  }
  r.members("/map/cylinder", "the cylinder", {"diameter", "inside", "outside"});
  DescribedCylinder c;
  c.diameter = r.length("/map/cylinder/diameter", "the cylinder's diameter (cm)");
  c.inside = r.whole("/map/cylinder/inside", "the code inside the cylinder", 0, 9);
  c.outside = r.whole("/map/cylinder/outside", "the code outside the cylinder", 0, 9);
  if (c.diameter > d.width + 1e-4 || c.diameter > d.depth + 1e-4)
    r.fail("/map/cylinder/diameter", "the cylinder does not fit in the box");
  d.cylinder = c;
}

// "materials" (one or two, each named once) and "air", all on the same
// tables; returns the names the slabs may use, the air's among them.
std::set<std::string> readMaterials(const Reader& r, const Json& root, PhantomDescription& d) {
  const Json& materials = root["materials"];
  if (!materials.is_array() || materials.empty() || materials.size() > 2)
    r.fail("/materials", "\"materials\" must list one or two materials (tissue codes 1 and 2; the air is code 3)");
  std::set<std::string> names{kAirMaterial};
  for (size_t i = 0; i < materials.size(); ++i) {
    const std::string pointer = "/materials/" + std::to_string(i);
    d.materials.push_back(material(r, pointer, "material " + std::to_string(i + 1), false));
    if (!names.insert(d.materials.back().name).second)
      r.fail(pointer + "/name", "the material name \"" + d.materials.back().name + "\" is given twice");
  }
  d.air = material(r, "/air", "\"air\"", true);
  // Transport gives every cell the composition of one table, scaled by the
  // cell's density (the free path is measured in the first material).
  for (size_t i = 0; i < d.materials.size(); ++i)
    if (d.materials[i].tables != d.materials[0].tables)
      r.fail("/materials/" + std::to_string(i) + "/tables",
             "every material and the air must name the same tables: the transport gives all cells one composition, "
             "scaled by density (material 1 names " +
                 d.materials[0].tables + ")");
  if (d.air.tables != d.materials[0].tables)
    r.fail("/air/tables",
           "every material and the air must name the same tables: the transport gives all cells one "
           "composition, scaled by density (material 1 names " +
               d.materials[0].tables + ")");
  return names;
}

// "slabs": exactly three, each a thickness and the material of each map code
// it defines, from `names`.
void readSlabs(const Reader& r, const Json& root, const std::set<std::string>& names, PhantomDescription& d) {
  const Json& slabs = root["slabs"];
  if (!slabs.is_array() || slabs.size() != 3)
    r.fail("/slabs", "\"slabs\" must list exactly three slabs along the axis, the grid's fixed number");
  for (size_t i = 0; i < 3; ++i) {
    const std::string pointer = "/slabs/" + std::to_string(i);
    const std::string what = "slab " + std::to_string(i + 1);
    r.members(pointer, what, {"thickness", "codes"});
    DescribedSlab slab;
    slab.thickness = static_cast<float>(r.length(pointer + "/thickness", what + ": the thickness (cm)"));
    slab.codeMaterial.assign(10, "");
    const Json& codes = slabs[i]["codes"];
    if (!codes.is_object() || codes.empty())
      r.fail(pointer + "/codes", what + ": \"codes\" must map map codes \"0\"..\"9\" to material names");
    for (const auto& [code, value] : codes.items()) {
      const std::string at = pointer + "/codes/" + code;
      if (code.size() != 1 || code[0] < '0' || code[0] > '9')
        r.fail(at, what + ": \"" + code + "\" is not a map code; codes are the single digits \"0\"..\"9\"");
      if (!value.is_string() || !names.count(value.get<std::string>()))
        r.fail(at, what + ": code " + code + " must name a listed material or \"air\"");
      slab.codeMaterial[static_cast<size_t>(code[0] - '0')] = value.get<std::string>();
    }
    d.slabs.push_back(std::move(slab));
  }
}

// The slabs against the box and each other: they fill the box's length, the
// middle one holds the beam's central plane, all define the same codes, and
// the third mirrors the first; the cylinder's codes are defined.
void checkSlabs(const Reader& r, const PhantomDescription& d) {
  double length = 0;
  for (const DescribedSlab& slab : d.slabs) length += slab.thickness;
  if (std::fabs(length - d.length) > 1e-4) r.fail("/slabs", "the slabs' thicknesses do not add up to the box length");
  // Photons enter the grid in slab 2: it must hold the beam's central plane.
  if (!(d.slabs[0].thickness < 0.5 * d.length && d.slabs[0].thickness + d.slabs[1].thickness > 0.5 * d.length))
    r.fail("/slabs/1", "slab 2 must hold the middle of the box, where the beam enters");
  for (size_t i = 1; i < 3; ++i)
    for (int code = 0; code <= 9; ++code)
      if (d.slabs[i].codeMaterial[code].empty() != d.slabs[0].codeMaterial[code].empty())
        r.fail("/slabs/" + std::to_string(i) + "/codes", "slab " + std::to_string(i + 1) +
                                                             " must define the same codes as slab 1 (code " +
                                                             std::to_string(code) + " differs)");
  // The dose is folded about the middle plane (z -> -z): slab 3 must be slab
  // 1's mirror image, or the folded dose would mix two different phantoms.
  if (d.slabs[2].thickness != d.slabs[0].thickness)
    r.fail("/slabs/2/thickness", "slab 3: the thickness (" + shortNumber(d.slabs[2].thickness) +
                                     " cm) must equal slab 1's (" + shortNumber(d.slabs[0].thickness) +
                                     " cm): the dose is folded about the middle plane, so the slabs must be "
                                     "mirror-symmetric about it");
  for (int code = 0; code <= 9; ++code) {
    const std::string& first = d.slabs[0].codeMaterial[static_cast<size_t>(code)];
    const std::string& third = d.slabs[2].codeMaterial[static_cast<size_t>(code)];
    if (first != third)
      r.fail("/slabs/2/codes/" + std::to_string(code),
             "slab 3: code " + std::to_string(code) + " must be \"" + first + "\" as in slab 1 (it is \"" + third +
                 "\"): the dose is folded about the middle plane, so the slabs must be mirror-symmetric about it");
  }
  if (d.cylinder)
    for (int code : {d.cylinder->inside, d.cylinder->outside})
      if (d.slabs[0].codeMaterial[code].empty())
        r.fail("/map/cylinder", "the cylinder uses code " + std::to_string(code) + ", which the slabs do not define");
}

// The optional "regions" (discs, or "chest boxes") and "air_around".
void readOptionalParts(const Reader& r, const Json& root, PhantomDescription& d) {
  if (root.contains("regions")) {
    if (root["regions"].is_string()) {
      if (root["regions"].get<std::string>() != "chest boxes")
        r.fail("/regions", "\"regions\" must be an object of discs or \"chest boxes\"");
      d.chestBoxes = true;
    } else {
      regionDiscs(r, d);
    }
  }
  if (root.contains("air_around")) {
    if (!root["air_around"].is_boolean()) r.fail("/air_around", "\"air_around\" must be true or false");
    d.airAround = root["air_around"].get<bool>();
  }
}

}  // namespace

PhantomDescription parsePhantomDescription(const std::string& file, std::string_view text) {
  const char* begin = text.data();
  const char* furthest = begin;
  LineRecorder recorder(text, begin, &furthest, file);
  TrackedIterator first{begin, &furthest}, last{begin + text.size(), &furthest};
  Json::sax_parse(first, last, &recorder);
  const Json& root = recorder.root;
  const Reader r(file, root, recorder.lines);

  r.members("", "the description",
            {"phantom_description", "name", "box", "columns", "rows", "map", "slabs", "materials", "air"},
            {"regions", "air_around"});
  if (!root["phantom_description"].is_number_integer() ||
      root["phantom_description"].get<int64_t>() != kDescriptionVersion)
    r.fail("/phantom_description", "\"phantom_description\" must be " + std::to_string(kDescriptionVersion) +
                                       ", the format version this engine reads");
  PhantomDescription d;
  d.file = file;
  d.name = r.text("/name", "\"name\"");
  readBoxAndGrid(r, d);
  readMap(r, root, d);
  const std::set<std::string> names = readMaterials(r, root, d);
  readSlabs(r, root, names, d);
  checkSlabs(r, d);
  readOptionalParts(r, root, d);
  return d;
}

PhantomDescription readPhantomDescription(const std::string& path) {
  return parsePhantomDescription(path, readInputBytes(path));
}

