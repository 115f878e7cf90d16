#include "nrrd_volume.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "input_error.h"

namespace {

// The spaces of three coordinates, as written, and their abbreviations.
constexpr std::pair<const char*, const char*> kSpaces[] = {
    {"left-posterior-superior", "LPS"}, {"right-anterior-superior", "RAS"}, {"left-anterior-superior", "LAS"},
    {"scanner-xyz", nullptr},           {"3D-right-handed", nullptr},       {"3D-left-handed", nullptr},
};
// Spaces with a fourth coordinate (time): known, but not a volume's.
constexpr std::string_view kTimeSpaces =
    "right-anterior-superior-time|left-anterior-superior-time|left-posterior-superior-time|scanner-xyz-time|"
    "3D-right-handed-time|3D-left-handed-time|RAST|LAST|LPST";
// Encodings and types of NRRD files that are not read here.
constexpr std::string_view kOtherEncodings = "gzip|gz|bzip2|bz2|ascii|text|txt|hex|zrl";
constexpr std::string_view kOtherTypes =
    "signed char|int8|int8_t|uchar|unsigned char|uint8|uint8_t|short|short int|signed short|signed short int|"
    "int16|int16_t|ushort|unsigned short|unsigned short int|uint16|uint16_t|int|signed int|int32|int32_t|uint|"
    "unsigned int|uint32|uint32_t|longlong|long long|long long int|signed long long|signed long long int|int64|"
    "int64_t|ulonglong|unsigned long long|unsigned long long int|uint64|uint64_t|double|block";

// Fields that do not change how the values read; a reader may ignore them.
constexpr const char* kIgnoredFields[] = {
    "spacings", "centers", "thicknesses", "axis mins",    "axis maxs",         "units",  "min",
    "max",      "old min", "old max",     "sample units", "measurement frame", "number", "block size"};
// Fields read here.
constexpr const char* kReadFields[] = {
    "type",         "dimension",   "sizes", "encoding", "endian",  "space",     "space dimension", "space directions",
    "space origin", "space units", "kinds", "labels",   "content", "data file", "line skip",       "byte skip"};
// Older spellings of some fields, and what they stand for.
constexpr std::pair<const char*, const char*> kOldSpellings[] = {
    {"centerings", "centers"},   {"axismins", "axis mins"},      {"axismaxs", "axis maxs"}, {"oldmin", "old min"},
    {"oldmax", "old max"},       {"datafile", "data file"},      {"lineskip", "line skip"}, {"byteskip", "byte skip"},
    {"blocksize", "block size"}, {"sampleunits", "sample units"}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The words of `s` between blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string shownText(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 60)) out += (c >= 32 && c < 127) ? c : '?';
  return "\"" + out + (s.size() > 60 ? "...\"" : "\"");
}

// ---- writing ----

std::string number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

[[noreturn]] void refuse(const std::string& problem) { throw std::invalid_argument("NRRD volume: " + problem); }

bool controlCharacter(char c) { return (c >= 0 && c < 32) || c == 127; }

void checkLabel(const std::string& label) {
  if (label.empty()) refuse("a component label is empty");
  for (char c : label)
    if (controlCharacter(c) || c == ' ' || c == '"' || c == '\\')
      refuse("the component label " + shownText(label) + " holds a blank, a control character, a quote or a backslash");
}

// A key or value on its line: backslashes and line breaks escaped.
std::string escaped(const std::string& text, const char* what) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (controlCharacter(c)) {
      refuse(std::string(what) + " " + shownText(text) + " holds a control character");
    } else {
      out += c;
    }
  }
  return out;
}

void checkKey(const std::string& key) {
  if (key.empty()) refuse("a key is empty");
  if (key == "unit") refuse("the key \"unit\" is the volume's unit; set it there");
  if (key.front() == '#') refuse("the key " + shownText(key) + " begins with '#' and would read as a comment");
  if (key.find(':') != std::string::npos) refuse("the key " + shownText(key) + " holds a ':'");
  if (key.find('\n') != std::string::npos) refuse("the key " + shownText(key) + " holds a line break");
}

std::string vectorText(const double (&v)[3]) {
  return "(" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + ")";
}

void checkVolume(const NrrdVolume& v) {
  if (v.nx < 1 || v.ny < 1 || v.nz < 1)
    refuse("sizes " + std::to_string(v.nx) + " x " + std::to_string(v.ny) + " x " + std::to_string(v.nz) +
           " are not all 1 or more");
  if (v.components < 1) refuse("the component count " + std::to_string(v.components) + " is below 1");
  if (v.values.size() != v.valueCount())
    refuse(std::to_string(v.values.size()) + " values for sizes that hold " + std::to_string(v.valueCount()));
  if (!v.componentLabels.empty() && v.componentLabels.size() != size_t(v.components))
    refuse(std::to_string(v.componentLabels.size()) + " component labels for " + std::to_string(v.components) +
           " components");
  for (const std::string& label : v.componentLabels) checkLabel(label);
  for (int a = 0; a < 3; ++a) {
    if (!(std::isfinite(v.spacingMm[a]) && v.spacingMm[a] > 0))
      refuse("the spacing " + number(v.spacingMm[a]) + " of axis " + std::to_string(a) + " is not a positive number");
    if (!std::isfinite(v.originMm[a])) refuse("the origin is not finite");
    const auto& d = v.directions[size_t(a)];
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(std::fabs(length - 1) <= 1e-6))
      refuse("the direction of axis " + std::to_string(a) + " is not of unit length");
  }
  if (!v.space.empty() &&
      std::none_of(std::begin(kSpaces), std::end(kSpaces), [&](const auto& s) { return v.space == s.first; }))
    refuse("the space " + shownText(v.space) + " is none of the known spaces of three coordinates");
  for (const auto& [key, value] : v.keyValues) checkKey(key);
}

// ---- reading ----

struct FieldLine {
  std::string_view text;
  int line = 0;
};

class HeaderReader {
 public:
  explicit HeaderReader(const std::string& name) : name_(name) {}

  [[noreturn]] void fail(int line, const std::string& problem) const { throw InputError(name_, line, problem); }
  [[noreturn]] void fail(const char* field, const FieldLine& f, const std::string& problem) const {
    fail(f.line, std::string(field) + ": " + problem);
  }

  double realNumber(const char* field, const FieldLine& f, std::string_view token) const {
    token = trimmed(token);
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || error != std::errc() || end != token.data() + token.size())
      fail(field, f, shownText(token) + " is not a number");
    if (!std::isfinite(value)) fail(field, f, shownText(token) + " is not a finite number");
    return value;
  }

  long long wholeNumber(const char* field, const FieldLine& f, std::string_view token) const {
    token = trimmed(token);
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || error != std::errc() || end != token.data() + token.size())
      fail(field, f, shownText(token) + " is not a whole number");
    return value;
  }

  // "(a,b,c)": three numbers.
  std::array<double, 3> vector3(const char* field, const FieldLine& f, std::string_view token) const {
    token = trimmed(token);
    if (token.size() < 2 || token.front() != '(' || token.back() != ')')
      fail(field, f, shownText(token) + " is not a vector (x,y,z)");
    token = token.substr(1, token.size() - 2);
    std::array<double, 3> v{};
    for (size_t n = 0; n < 3; ++n) {
      const size_t comma = token.find(',');
      if ((n < 2) != (comma != std::string_view::npos))
        fail(field, f, "a vector must hold three numbers (x,y,z), one per coordinate of the space");
      v[n] = realNumber(field, f, token.substr(0, comma));
      token.remove_prefix(comma == std::string_view::npos ? token.size() : comma + 1);
    }
    return v;
  }

  // The tokens of "none (a,b,c) ..." : "none" or a parenthesised vector each.
  std::vector<std::string_view> vectorTokens(const char* field, const FieldLine& f) const {
    std::vector<std::string_view> out;
    std::string_view s = f.text;
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && blank(s[i])) ++i;
      if (i == s.size()) break;
      const size_t start = i;
      if (s[i] == '(') {
        const size_t close = s.find(')', i);
        if (close == std::string_view::npos) fail(field, f, "a vector's '(' is not closed");
        i = close + 1;
      } else {
        while (i < s.size() && !blank(s[i])) ++i;
      }
      out.push_back(s.substr(start, i - start));
    }
    return out;
  }

  // "\"a\" \"b\" ...": quoted strings, \" standing for a quote and \\ for a backslash.
  std::vector<std::string> quotedStrings(const char* field, const FieldLine& f) const {
    std::vector<std::string> out;
    std::string_view s = f.text;
    size_t i = 0;
    while (true) {
      while (i < s.size() && blank(s[i])) ++i;
      if (i == s.size()) return out;
      if (s[i] != '"') fail(field, f, "every entry must be a quoted string");
      std::string text;
      for (++i;; ++i) {
        if (i >= s.size()) fail(field, f, "a quoted string is not closed");
        if (s[i] == '"') break;
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
        text += s[i];
      }
      ++i;
      out.push_back(std::move(text));
    }
  }

 private:
  const std::string& name_;
};

std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The field a line gives ("sizes" for "sizes: 3 4 5"), by its canonical
// name, with the text after its colon; nothing when it begins with no field name.
std::optional<std::pair<std::string, std::string_view>> fieldOf(std::string_view line) {
  auto match = [&](std::string_view field) -> std::optional<std::string_view> {
    if (line.size() > field.size() && line.substr(0, field.size()) == field && line[field.size()] == ':' &&
        (line.size() == field.size() + 1 || line[field.size() + 1] != '='))
      return trimmed(line.substr(field.size() + 1));
    return std::nullopt;
  };
  for (const char* field : kReadFields)
    if (const auto rest = match(field)) return std::pair{std::string(field), *rest};
  for (const char* field : kIgnoredFields)
    if (const auto rest = match(field)) return std::pair{std::string(field), *rest};
  for (const auto& [old, field] : kOldSpellings)
    if (const auto rest = match(old)) return std::pair{std::string(field), *rest};
  return std::nullopt;
}

// Whether `value` is one of the '|'-separated entries of `list`, in any case.
bool listed(std::string_view value, std::string_view list) {
  while (!list.empty()) {
    const size_t bar = list.find('|');
    if (sameIgnoringCase(value, list.substr(0, bar))) return true;
    list.remove_prefix(bar == std::string_view::npos ? list.size() : bar + 1);
  }
  return false;
}

// The first line: "NRRD0004", or another version the fields read here mean
// the same in (NRRD0001 to NRRD0005).
void checkMagic(const HeaderReader& reader, std::string_view line) {
  if (line.substr(0, 4) != "NRRD") reader.fail(1, "not a NRRD file: the first line must be the magic NRRD0004");
  if (line.size() != 8 || line.substr(0, 7) != "NRRD000" || line[7] < '1' || line[7] > '5')
    reader.fail(1, "the magic " + shownText(line) + " is none of NRRD0001 to NRRD0005");
}

}  // namespace

std::string nrrdBytes(const NrrdVolume& v) {
  checkVolume(v);
  const bool hasComponentAxis = v.components > 1;
  std::string out = "NRRD0004\ntype: float\n";
  out += hasComponentAxis ? "dimension: 4\n" : "dimension: 3\n";
  out += v.space.empty() ? "space dimension: 3\n" : "space: " + v.space + "\n";
  out += "sizes:";
  if (hasComponentAxis) out += " " + std::to_string(v.components);
  out += " " + std::to_string(v.nx) + " " + std::to_string(v.ny) + " " + std::to_string(v.nz) + "\n";
  out += "space directions:";
  if (hasComponentAxis) out += " none";
  for (size_t a = 0; a < 3; ++a) {
    const auto& d = v.directions[a];
    const double step[3] = {d[0] * v.spacingMm[a], d[1] * v.spacingMm[a], d[2] * v.spacingMm[a]};
    out += " " + vectorText(step);
  }
  out += hasComponentAxis ? "\nkinds: list domain domain domain\nlabels: \"" : "\nkinds: domain domain domain\nlabels:";
  if (hasComponentAxis) {
    for (size_t c = 0; c < v.componentLabels.size(); ++c) out += (c > 0 ? " " : "") + v.componentLabels[c];
    out += "\"";
  }
  out += " \"x\" \"y\" \"z\"\n";
  if (!hasComponentAxis && !v.componentLabels.empty()) out += "content: " + v.componentLabels.front() + "\n";
  out += "endian: little\nencoding: raw\n";
  out += "space units: \"mm\" \"mm\" \"mm\"\n";
  out += "space origin: " + vectorText(v.originMm) + "\n";
  if (!v.unit.empty()) out += "unit:=" + escaped(v.unit, "the unit") + "\n";
  for (const auto& [key, value] : v.keyValues)
    out += escaped(key, "the key") + ":=" + escaped(value, "the value") + "\n";
  out += "\n";

  const size_t headerSize = out.size();
  out.resize(headerSize + 4 * v.values.size());
  char* data = out.data() + headerSize;
  for (const float value : v.values) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int b = 0; b < 4; ++b) *data++ = char((bits >> (8 * b)) & 0xFF);
  }
  return out;
}

NrrdVolume parseNrrd(const std::string& name, std::string_view bytes) {
  const HeaderReader reader(name);
  NrrdVolume v;
  v.space.clear();

  // The header: lines up to the first blank one.
  std::map<std::string, FieldLine> fields;
  size_t position = 0;
  int lineNumber = 0;
  bool ended = false;
  while (position < bytes.size()) {
    size_t end = bytes.find('\n', position);
    if (end == std::string_view::npos) break;  // no line end: the blank line is missing
    std::string_view line = bytes.substr(position, end - position);
    position = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1) {
      checkMagic(reader, line);
      continue;
    }
    if (line.empty()) {
      ended = true;
      break;
    }
    if (line.front() == '#') continue;
    if (const auto field = fieldOf(line)) {
      if (!fields.emplace(field->first, FieldLine{field->second, lineNumber}).second)
        reader.fail(lineNumber, field->first + ": given twice");
      continue;
    }
    const size_t separator = line.find(":=");
    if (separator == std::string_view::npos)
      reader.fail(lineNumber, "not a field, a key:=value line or a comment: " + shownText(line));
    std::string key = unescaped(line.substr(0, separator));
    std::string value = unescaped(line.substr(separator + 2));
    if (key == "unit") {
      v.unit = std::move(value);
    } else {
      v.keyValues.emplace_back(std::move(key), std::move(value));
    }
  }
  if (lineNumber == 0) checkMagic(reader, bytes.substr(0, 8));
  if (!ended)
    reader.fail(lineNumber + (position < bytes.size() ? 1 : 0),
                "the header does not end: a blank line must separate it from the data");

  auto required = [&](const char* field) -> const FieldLine& {
    const auto found = fields.find(field);
    if (found == fields.end()) reader.fail(0, std::string("the header has no field \"") + field + "\"");
    return found->second;
  };
  auto optional = [&](const char* field) -> const FieldLine* {
    const auto found = fields.find(field);
    return found == fields.end() ? nullptr : &found->second;
  };

  // How the data is stored.
  if (const FieldLine* f = optional("data file"))
    reader.fail("data file", *f, "the data must follow the header in the file");
  for (const char* skip : {"line skip", "byte skip"})
    if (const FieldLine* f = optional(skip))
      if (reader.wholeNumber(skip, *f, f->text) != 0) reader.fail(skip, *f, "skipped data is not read; it must be 0");
  {
    const FieldLine& f = required("type");
    if (!sameIgnoringCase(f.text, "float"))
      reader.fail("type", f,
                  listed(f.text, kOtherTypes) ? shownText(f.text) + " is not read; the values must be float"
                                              : "unknown type " + shownText(f.text));
  }
  {
    const FieldLine& f = required("encoding");
    if (!sameIgnoringCase(f.text, "raw"))
      reader.fail("encoding", f,
                  listed(f.text, kOtherEncodings) ? shownText(f.text) + " is not read; the data must be raw"
                                                  : "unknown encoding " + shownText(f.text));
  }
  bool bigEndian = false;
  {
    const FieldLine& f = required("endian");
    bigEndian = sameIgnoringCase(f.text, "big");
    if (!bigEndian && !sameIgnoringCase(f.text, "little"))
      reader.fail("endian", f, shownText(f.text) + " is neither little nor big");
  }

  // The axes.
  const FieldLine& dimensionField = required("dimension");
  const long long dimension = reader.wholeNumber("dimension", dimensionField, dimensionField.text);
  if (dimension != 3 && dimension != 4)
    reader.fail("dimension", dimensionField,
                std::to_string(dimension) + " is not read; a volume has 3 axes, or 4 with its components first");
  const bool hasComponentAxis = dimension == 4;
  const size_t axes = size_t(dimension);
  auto countOf = [&](const char* field, const FieldLine& f, size_t count) {
    if (count != axes)
      reader.fail(field, f, std::to_string(count) + " entries for " + std::to_string(axes) + " axes (\"dimension\")");
  };

  const FieldLine& sizesField = required("sizes");
  const auto sizeWords = words(sizesField.text);
  countOf("sizes", sizesField, sizeWords.size());
  int sizes[4] = {1, 1, 1, 1};
  for (size_t a = 0; a < axes; ++a) {
    const long long size = reader.wholeNumber("sizes", sizesField, sizeWords[a]);
    if (size < 1 || size > INT_MAX)
      reader.fail("sizes", sizesField, shownText(sizeWords[a]) + " is not a size from 1 up");
    sizes[hasComponentAxis ? a : a + 1] = int(size);
  }
  v.components = sizes[0];
  v.nx = sizes[1];
  v.ny = sizes[2];
  v.nz = sizes[3];

  // The space.
  const FieldLine* spaceField = optional("space");
  const FieldLine* spaceDimensionField = optional("space dimension");
  if (spaceField && spaceDimensionField)
    reader.fail(spaceDimensionField->line, "space dimension: not with \"space\", which implies it");
  if (spaceField) {
    for (const auto& [full, abbreviation] : kSpaces)
      if (sameIgnoringCase(spaceField->text, full) ||
          (abbreviation && sameIgnoringCase(spaceField->text, abbreviation)))
        v.space = full;
    if (v.space.empty())
      reader.fail("space", *spaceField,
                  listed(spaceField->text, kTimeSpaces)
                      ? shownText(spaceField->text) + " has a fourth coordinate; a volume's space has three"
                      : "unknown space " + shownText(spaceField->text));
  } else if (spaceDimensionField) {
    if (reader.wholeNumber("space dimension", *spaceDimensionField, spaceDimensionField->text) != 3)
      reader.fail("space dimension", *spaceDimensionField, "a volume's space has three coordinates");
  } else {
    reader.fail(0, "the header has no field \"space\" (or \"space dimension\")");
  }

  const FieldLine& directionsField = required("space directions");
  const auto directionTokens = reader.vectorTokens("space directions", directionsField);
  countOf("space directions", directionsField, directionTokens.size());
  if (hasComponentAxis && directionTokens[0] != "none")
    reader.fail("space directions", directionsField, "the first axis, the components, must be \"none\"");
  for (size_t a = 0; a < 3; ++a) {
    const std::string_view token = directionTokens[hasComponentAxis ? a + 1 : a];
    if (token == "none") reader.fail("space directions", directionsField, "a spatial axis must have a direction");
    const auto step = reader.vector3("space directions", directionsField, token);
    // Between these bounds no square underflows or overflows, so that the
    // direction is of unit length to the last digits.
    const double length = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    if (!(length >= 1e-150 && length <= 1e150))
      reader.fail("space directions", directionsField,
                  "the vector " + std::string(token) + " has no usable length (from 1e-150 to 1e150 mm)");
    v.spacingMm[a] = length;
    for (size_t c = 0; c < 3; ++c) v.directions[a][c] = step[c] / length;
  }

  {
    const FieldLine& f = required("space origin");
    const auto origin = reader.vector3("space origin", f, f.text);
    for (size_t c = 0; c < 3; ++c) v.originMm[c] = origin[c];
  }
  if (const FieldLine* f = optional("space units")) {
    const auto units = reader.quotedStrings("space units", *f);
    if (units.size() != 3) reader.fail("space units", *f, "one unit per coordinate of the space, 3 in all");
    for (const std::string& unit : units)
      if (unit != "mm") reader.fail("space units", *f, "the coordinates must be in mm, not " + shownText(unit));
  }
  if (const FieldLine* f = optional("kinds")) {
    const auto kinds = words(f->text);
    countOf("kinds", *f, kinds.size());
    for (size_t a = 0; a < axes; ++a) {
      const bool domain = listed(kinds[a], "domain|space");
      const bool componentAxis = hasComponentAxis && a == 0;
      if (componentAxis && (domain || sameIgnoringCase(kinds[a], "time")))
        reader.fail("kinds", *f, "the first axis holds the components, not a domain");
      if (!componentAxis && !domain)
        reader.fail("kinds", *f, "axis " + std::to_string(a) + " must be a domain, not " + shownText(kinds[a]));
    }
  }
  if (const FieldLine* f = optional("labels")) {
    const auto labels = reader.quotedStrings("labels", *f);
    countOf("labels", *f, labels.size());
    if (hasComponentAxis) {
      std::vector<std::string> names;
      for (const std::string_view word : words(labels[0])) names.emplace_back(word);
      if (names.size() == size_t(v.components)) v.componentLabels = std::move(names);
    }
  }
  if (const FieldLine* f = optional("content"); f && !hasComponentAxis && !f->text.empty())
    v.componentLabels = {std::string(f->text)};

  // The data: exactly the values the sizes hold.
  const std::string_view data = bytes.substr(position);
  size_t count = 1;
  bool beyondMemory = false;  // more values than any file holds: the product is not formed
  for (const int size : sizes) {
    beyondMemory = beyondMemory || count > SIZE_MAX / 4 / size_t(size);
    if (!beyondMemory) count *= size_t(size);
  }
  if (beyondMemory || data.size() != 4 * count) {
    std::string sizesText;
    for (const std::string_view word : sizeWords) sizesText += " " + std::string(word);
    const std::string held = beyondMemory ? "more values than a file can hold"
                                          : std::to_string(count) + " values, " + std::to_string(4 * count) + " bytes";
    reader.fail("sizes", sizesField,
                "the sizes" + sizesText + " hold " + held + ", but " + std::to_string(data.size()) +
                    " bytes follow the header");
  }
  v.values.resize(count);
  for (size_t n = 0; n < count; ++n) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) {
      const uint32_t byte = static_cast<unsigned char>(data[4 * n + size_t(bigEndian ? 3 - b : b)]);
      bits |= byte << (8 * b);
    }
    std::memcpy(&v.values[n], &bits, 4);
  }
  return v;
}
