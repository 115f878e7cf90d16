// The dose volume file: volume readers depend on its exact field lines and
// on the order of the values; it reads back bit for bit; a reader's
// refusals name the line and the field; no input makes the reader fail in
// any other way.
#include "nrrd_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "expect_input_error.h"

namespace {

// A distinct value for every component and voxel, so that a value read from
// another place shows.
float valueAt(int c, int i, int j, int k) {
  return float(c) + 10.0f * float(i) + 100.0f * float(j) + 1000.5f * float(k);
}

// Three components on 4 x 3 x 2 voxels: every axis of another size, so that
// an exchange of axes in the sizes or the data shows.
NrrdVolume threeComponents() {
  NrrdVolume v;
  v.nx = 4;
  v.ny = 3;
  v.nz = 2;
  v.components = 3;
  v.componentLabels = {"total", "primary", "scattered"};
  v.spacingMm[0] = 0.1;  // no binary fraction: only the shortest round-trip form reads back exactly
  v.spacingMm[1] = 2.5;
  v.spacingMm[2] = 5;
  v.originMm[0] = -123.45678901234567;
  v.originMm[1] = 1e-300;
  v.originMm[2] = 7;
  v.unit = "percent of in-air kerma";
  v.keyValues = {{"engine", "Morvek 2.1"}, {"histories", "1e8"}};
  for (int k = 0; k < v.nz; ++k)
    for (int j = 0; j < v.ny; ++j)
      for (int i = 0; i < v.nx; ++i)
        for (int c = 0; c < v.components; ++c) v.values.push_back(valueAt(c, i, j, k));
  return v;
}

std::string headerOf(const std::string& bytes) { return bytes.substr(0, bytes.find("\n\n") + 2); }

// The value at `index` in the data after the header, read as little-endian.
float dataValue(const std::string& bytes, size_t index) {
  const size_t start = headerOf(bytes).size() + 4 * index;
  uint32_t bits = 0;
  for (int b = 0; b < 4; ++b) bits |= uint32_t(static_cast<unsigned char>(bytes.at(start + size_t(b)))) << (8 * b);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

// Every line a volume reader looks for, spelled as the readers spell it; the
// component axis first, of kind list, without a space direction.
TEST(NrrdVolume, HeaderHoldsTheFieldsReadersDependOn) {
  const std::string bytes = nrrdBytes(threeComponents());
  EXPECT_EQ(headerOf(bytes),
            "NRRD0004\n"
            "type: float\n"
            "dimension: 4\n"
            "space: left-posterior-superior\n"
            "sizes: 3 4 3 2\n"
            "space directions: none (0.1,0,0) (0,2.5,0) (0,0,5)\n"
            "kinds: list domain domain domain\n"
            "labels: \"total primary scattered\" \"x\" \"y\" \"z\"\n"
            "endian: little\n"
            "encoding: raw\n"
            "space units: \"mm\" \"mm\" \"mm\"\n"
            "space origin: (-123.45678901234567,1e-300,7)\n"
            "unit:=percent of in-air kerma\n"
            "engine:=Morvek 2.1\n"
            "histories:=1e8\n"
            "\n");
  EXPECT_EQ(bytes.size(), headerOf(bytes).size() + 4 * 72);

  // One component: three axes, the label as the content, directions scaled
  // by the spacing, and plain coordinates when no space is named.
  NrrdVolume one;
  one.nx = 2;
  one.ny = 1;
  one.nz = 1;
  one.componentLabels = {"total"};
  one.space = "";
  one.spacingMm[0] = 2;
  one.directions[0] = {0, -1, 0};
  one.directions[1] = {1, 0, 0};
  one.values = {1.0f, 2.0f};
  EXPECT_EQ(headerOf(nrrdBytes(one)),
            "NRRD0004\n"
            "type: float\n"
            "dimension: 3\n"
            "space dimension: 3\n"
            "sizes: 2 1 1\n"
            "space directions: (0,-2,0) (1,0,0) (0,0,1)\n"
            "kinds: domain domain domain\n"
            "labels: \"x\" \"y\" \"z\"\n"
            "content: total\n"
            "endian: little\n"
            "encoding: raw\n"
            "space units: \"mm\" \"mm\" \"mm\"\n"
            "space origin: (0,0,0)\n"
            "\n");
}

// Components fastest, then x, y, z, as little-endian floats whatever the
// machine: each value sits at c + C (i + nx (j + ny k)).
TEST(NrrdVolume, DataHoldsComponentsFastestThenXYZLittleEndian) {
  const NrrdVolume v = threeComponents();
  const std::string bytes = nrrdBytes(v);
  const size_t data = headerOf(bytes).size();
  EXPECT_EQ(bytes.substr(data + 4, 4), std::string("\x00\x00\x80\x3F", 4));  // 1.0f: (c 1, voxel 0,0,0)
  for (int k = 0; k < v.nz; ++k)
    for (int j = 0; j < v.ny; ++j)
      for (int i = 0; i < v.nx; ++i)
        for (int c = 0; c < v.components; ++c)
          ASSERT_EQ(dataValue(bytes, size_t(c + 3 * (i + 4 * (j + 3 * k)))), valueAt(c, i, j, k))
              << c << " " << i << " " << j << " " << k;
}

// What is written reads back bit for bit: sizes, labels, spacings and
// origins of no short binary form, escaped keys and values, values of every
// kind a float holds; oblique directions and their spacings to rounding.
TEST(NrrdVolume, ReadsBackWhatIsWritten) {
  NrrdVolume oblique;
  oblique.nx = 1;
  oblique.ny = 2;
  oblique.nz = 3;
  oblique.space = "right-anterior-superior";
  oblique.directions = {{{0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, -1}}};
  oblique.spacingMm[0] = 2.5;
  oblique.unit = "eV per history\nper voxel";
  oblique.keyValues = {{"path", "C:\\runs\\a b"}, {"note", ""}, {"  spaced key", "x:=y"}};
  oblique.values = {0.0f, -0.0f, 1e-45f, -3.4028235e38f, std::numeric_limits<float>::infinity(), 1.0f / 3};

  NrrdVolume unlabelled = threeComponents();
  unlabelled.componentLabels.clear();
  unlabelled.space = "3D-left-handed";

  NrrdVolume three = threeComponents();
  for (const NrrdVolume* volume : {&three, &oblique, &unlabelled}) {
    const NrrdVolume& v = *volume;
    NrrdVolume read = parseNrrd("dose.nrrd", nrrdBytes(v));
    if (volume == &oblique) {
      // The file holds direction times spacing: oblique ones come back to rounding.
      for (size_t a = 0; a < 3; ++a) {
        EXPECT_NEAR(read.spacingMm[a], v.spacingMm[a], 1e-15 * v.spacingMm[a]);
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(read.directions[a][c], v.directions[a][c], 1e-15);
        read.spacingMm[a] = v.spacingMm[a];
      }
      read.directions = v.directions;
    }
    EXPECT_EQ(read, v) << headerOf(nrrdBytes(v));
    ASSERT_EQ(read.values.size(), v.values.size());
    EXPECT_EQ(std::memcmp(read.values.data(), v.values.data(), 4 * v.values.size()), 0);  // -0 stays -0
  }
}

// Other writers' files of the same data: fields in another order, comments,
// CR LF line ends, big-endian data, abbreviated or plain spaces, directions
// not of unit length, fields that do not change the values ignored, labels
// that do not name the components.
TEST(NrrdVolume, ReadsOtherWritersVariants) {
  const std::string header =
      "NRRD0005\r\n"
      "# written by hand\r\n"
      "encoding: raw\r\n"
      "sizes: 2 1 1 3\r\n"
      "space origin: ( 1.5 , -2 , +3 )\r\n"
      "endian: big\r\n"
      "space directions: none (0,0,-3) (2,0,0) (0,0.5,0)\r\n"
      "centers: ??? cell cell cell\r\n"
      "labels: \"time\" \"\" \"\" \"\"\r\n"
      "dimension: 4\r\n"
      "type: float\r\n"
      "space: LPS\r\n"
      "spacings: nan nan nan nan\r\n"
      "Unit:=kept as a key\r\n"
      "\r\n";
  const float values[] = {1.0f, -2.0f, 0.5f, 4.0f, 1e30f, -0.0f};
  std::string bytes = header;
  for (const float value : values) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int b = 3; b >= 0; --b) bytes += char((bits >> (8 * b)) & 0xFF);
  }
  const NrrdVolume v = parseNrrd("other.nrrd", bytes);
  EXPECT_EQ(v.components, 2);
  EXPECT_EQ(v.nx, 1);
  EXPECT_EQ(v.ny, 1);
  EXPECT_EQ(v.nz, 3);
  EXPECT_TRUE(v.componentLabels.empty());  // "time" names no component
  EXPECT_EQ(v.space, "left-posterior-superior");
  EXPECT_EQ(v.spacingMm[0], 3);
  EXPECT_EQ(v.spacingMm[1], 2);
  EXPECT_EQ(v.spacingMm[2], 0.5);
  EXPECT_EQ(v.directions[0], (std::array<double, 3>{0, 0, -1}));
  EXPECT_EQ(v.directions[2], (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ(v.originMm[2], 3);
  EXPECT_EQ(v.unit, "");
  EXPECT_EQ(v.keyValues, (std::vector<std::pair<std::string, std::string>>{{"Unit", "kept as a key"}}));
  EXPECT_EQ(v.values, std::vector<float>(std::begin(values), std::end(values)));

  // A plain 3-D space, no kinds, labels or space units.
  const std::string plain =
      "NRRD0004\ntype: float\ndimension: 3\nsizes: 1 1 1\nspace dimension: 3\n"
      "space directions: (1,0,0) (0,1,0) (0,0,1)\nspace origin: (0,0,0)\nendian: little\nencoding: raw\n\n" +
      std::string("\x00\x00\x80\x3F", 4);
  const NrrdVolume p = parseNrrd("plain.nrrd", plain);
  EXPECT_EQ(p.space, "");
  EXPECT_EQ(p.components, 1);
  EXPECT_EQ(p.values, std::vector<float>{1.0f});
}

namespace {

// A small volume's file with one header line replaced or removed, or its
// data cut or lengthened, and the line a refusal of it names.
struct Edited {
  std::string bytes;
  int line = 0;
};

std::string smallFile() {
  NrrdVolume v;
  v.nx = 2;
  v.ny = 1;
  v.nz = 1;
  v.components = 3;
  v.values = {1, 2, 3, 4, 5, 6};
  return nrrdBytes(v);
}

// The header's line that begins with `field` + ":" replaced by `line`, or
// removed when `line` is nothing (a refusal then names line 0).
Edited withLine(const std::string& field, std::optional<std::string> line) {
  const std::string bytes = smallFile();
  const size_t start = bytes.find("\n" + field + ":") + 1;
  const size_t end = bytes.find('\n', start);
  const int number = 1 + int(std::count(bytes.begin(), bytes.begin() + long(start), '\n'));
  if (!line) return {bytes.substr(0, start) + bytes.substr(end + 1), 0};
  return {bytes.substr(0, start) + *line + bytes.substr(end), number};
}

// `line` added before the blank line, which it then takes the number of.
Edited withExtraLine(const std::string& line) {
  const std::string bytes = smallFile();
  const size_t blankLine = bytes.find("\n\n") + 1;
  const int number = 1 + int(std::count(bytes.begin(), bytes.begin() + long(blankLine), '\n'));
  return {bytes.substr(0, blankLine) + line + "\n" + bytes.substr(blankLine), number};
}

Edited withDataBytes(long change) {
  std::string bytes = smallFile();
  bytes.resize(size_t(long(bytes.size()) + change), '\0');
  return {bytes, 5};  // the sizes line
}

}  // namespace

TEST(NrrdVolume, RefusalsNameTheLineTheFieldAndTheReason) {
  const std::string file = smallFile();
  const struct {
    const char* name;
    Edited input;
    const char* problem;
  } cases[] = {
      {"empty", {"", 1}, "not a NRRD file"},
      {"another format", {"P6\n2 2\n255\n", 1}, "not a NRRD file"},
      {"unknown version", {"NRRD0009\n\n", 1}, "none of NRRD0001 to NRRD0005"},
      {"header without its end", {file.substr(0, file.find("\n\n") + 1), 12}, "blank line must separate"},
      {"magic alone", {"NRRD0004", 1}, "blank line must separate"},
      {"unknown field", withExtraLine("Sizes: 3 2 1 1"), "not a field, a key:=value line or a comment"},
      {"field given twice", withExtraLine("type: float"), "type: given twice"},
      {"no sizes", withLine("sizes", std::nullopt), "no field \"sizes\""},
      {"no endian", withLine("endian", std::nullopt), "no field \"endian\""},
      {"no space", withLine("space", std::nullopt), "no field \"space\""},
      {"no origin", withLine("space origin", std::nullopt), "no field \"space origin\""},
      {"compressed", withLine("encoding", "encoding: gzip"), "encoding: \"gzip\" is not read; the data must be raw"},
      {"unknown encoding", withLine("encoding", "encoding: zip"), "encoding: unknown encoding \"zip\""},
      {"doubles", withLine("type", "type: double"), "type: \"double\" is not read; the values must be float"},
      {"unknown type", withLine("type", "type: real"), "type: unknown type \"real\""},
      {"unknown endian", withLine("endian", "endian: middle"), "endian: \"middle\" is neither little nor big"},
      {"detached data", withExtraLine("data file: dose.raw"), "data file: the data must follow the header"},
      {"skipped bytes", withExtraLine("byte skip: -1"), "byte skip: skipped data is not read"},
      {"two axes", withLine("dimension", "dimension: 2"), "dimension: 2 is not read"},
      {"dimension not a number", withLine("dimension", "dimension: four"), "dimension: \"four\" is not a whole number"},
      {"sizes for 3 axes", withLine("sizes", "sizes: 2 1 1"), "sizes: 3 entries for 4 axes"},
      {"size 0", withLine("sizes", "sizes: 3 2 0 1"), "sizes: \"0\" is not a size from 1 up"},
      {"size not a number", withLine("sizes", "sizes: 3 2 1 1.0"), "sizes: \"1.0\" is not a whole number"},
      {"size beyond an int", withLine("sizes", "sizes: 3 2 1 2147483648"), "not a size from 1 up"},
      {"data short", withDataBytes(-1), "sizes 3 2 1 1 hold 6 values, 24 bytes, but 23 bytes follow the header"},
      {"data long", withDataBytes(4), "but 28 bytes follow the header"},
      {"sizes beyond any data", withLine("sizes", "sizes: 2147483647 2147483647 2147483647 2147483647"),
       "hold more values than a file can hold"},
      {"unknown space", withLine("space", "space: martian"), "space: unknown space \"martian\""},
      {"space with time", withLine("space", "space: LPST"), "has a fourth coordinate"},
      {"space twice over", withExtraLine("space dimension: 3"), "space dimension: not with \"space\""},
      {"components with a direction", withLine("space directions", "space directions: (1,0,0) (1,0,0) (0,1,0) (0,0,1)"),
       "space directions: the first axis, the components, must be \"none\""},
      {"spatial axis without one", withLine("space directions", "space directions: none (1,0,0) none (0,0,1)"),
       "space directions: a spatial axis must have a direction"},
      {"zero direction", withLine("space directions", "space directions: none (1,0,0) (0,0,0) (0,0,1)"),
       "space directions: the vector (0,0,0) has no usable length"},
      {"two coordinates", withLine("space directions", "space directions: none (1,0) (0,1,0) (0,0,1)"),
       "space directions: a vector must hold three numbers"},
      {"vector not closed", withLine("space directions", "space directions: none (1,0,0) (0,1,0) (0,0,1"),
       "space directions: a vector's '(' is not closed"},
      {"origin not a number", withLine("space origin", "space origin: (1,abc,3)"),
       "space origin: \"abc\" is not a number"},
      {"origin not finite", withLine("space origin", "space origin: (nan,0,0)"),
       "space origin: \"nan\" is not a finite"},
      {"origin not a vector", withLine("space origin", "space origin: 1,2,3"),
       "space origin: \"1,2,3\" is not a vector"},
      {"cm", withLine("space units", "space units: \"cm\" \"cm\" \"cm\""),
       "space units: the coordinates must be in mm"},
      {"components as a domain", withLine("kinds", "kinds: domain domain domain domain"),
       "kinds: the first axis holds the components"},
      {"space axis of no domain", withLine("kinds", "kinds: list domain vector domain"),
       "kinds: axis 2 must be a domain"},
      {"label not closed", withLine("labels", "labels: \"a\" \"x\" \"y\" \"z"),
       "labels: a quoted string is not closed"},
  };
  for (const auto& c : cases)
    expectInputError([&] { parseNrrd("dose.nrrd", c.input.bytes); }, "dose.nrrd", c.input.line, c.problem, c.name);
}

// The reader is given whatever lies on the disk: every cut and every change
// of one header byte is read or refused as an InputError, never as another
// failure (an index past the end, a size beyond memory).
TEST(NrrdVolume, EveryCutOrChangedByteIsReadOrRefused) {
  const std::string file = nrrdBytes(threeComponents());
  const size_t header = headerOf(file).size();
  auto readOrRefuse = [](const std::string& bytes) {
    try {
      const NrrdVolume v = parseNrrd("dose.nrrd", bytes);
      EXPECT_EQ(v.values.size(), v.valueCount());
    } catch (const InputError&) {
    }
  };
  for (size_t length = 0; length < header + 8; ++length) readOrRefuse(file.substr(0, length));
  for (size_t at = 0; at < header; ++at)
    for (const char c : {'\0', '\n', ' ', ':', '(', ')', ',', '"', '9', '-'}) {
      std::string bytes = file;
      bytes[at] = c;
      readOrRefuse(bytes);
    }
}

// The writer refuses what it could not write so that it reads back.
TEST(NrrdVolume, WriterRefusesWhatWouldNotReadBack) {
  using Change = void (*)(NrrdVolume&);
  const std::pair<const char*, Change> cases[] = {
      {"no voxels", [](NrrdVolume& v) { v.nz = 0; }},
      {"values missing", [](NrrdVolume& v) { v.values.pop_back(); }},
      {"labels of another count", [](NrrdVolume& v) { v.componentLabels.pop_back(); }},
      {"label with a blank", [](NrrdVolume& v) { v.componentLabels[1] = "primary dose"; }},
      {"label with a quote", [](NrrdVolume& v) { v.componentLabels[1] = "a\"b"; }},
      {"spacing 0", [](NrrdVolume& v) { v.spacingMm[1] = 0; }},
      {"origin not finite", [](NrrdVolume& v) { v.originMm[2] = std::numeric_limits<double>::quiet_NaN(); }},
      {"direction not of unit length",
       [](NrrdVolume& v) {
         v.directions[2] = {0, 0, 2};
       }},
      {"unknown space", [](NrrdVolume& v) { v.space = "LPS"; }},
      {"key with a colon", [](NrrdVolume& v) { v.keyValues.emplace_back("a:b", "c"); }},
      {"key unit", [](NrrdVolume& v) { v.keyValues.emplace_back("unit", "mGy"); }},
      {"key as a comment", [](NrrdVolume& v) { v.keyValues.emplace_back("#note", "c"); }},
      {"value with a carriage return", [](NrrdVolume& v) { v.keyValues.emplace_back("note", "a\rb"); }},
  };
  for (const auto& [name, change] : cases) {
    NrrdVolume v = threeComponents();
    change(v);
    EXPECT_THROW(nrrdBytes(v), std::invalid_argument) << name;
  }
}
