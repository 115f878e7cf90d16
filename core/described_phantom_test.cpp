// Which description a described run ran, and how its phantom is drawn.
#include "described_phantom.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "file_digest.h"
#include "phantom_outline.h"
#include "result_file_fixture.h"

namespace fs = std::filesystem;

namespace {

// A directory of its own for one test, removed with it.
class Scratch {
 public:
  Scratch() {
    static int count = 0;
    path_ = fs::temp_directory_path() / ("described_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string shipped(const char* name) {
  std::ifstream file(fs::path(VELTARO_SOURCE_DIR) / "data" / name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A description on a map of 5 x 3 cells of 2 mm: the non-air cells of the
// central slab are a 2 x 2 block; map code 2 is tissue in the end slabs but
// air in the central one, so its cell is no part of the outline.
constexpr const char* kStepDescription = R"({
  "phantom_description": 1, "name": "Step",
  "box": {"width": 1.0, "depth": 0.6, "length": 3.0},
  "columns": [[5, 0.2]], "rows": [[3, 0.2]], "map": {"file": "step.dat"},
  "slabs": [
    {"thickness": 1.0, "codes": {"0": "air", "1": "tissue", "2": "tissue"}},
    {"thickness": 1.0, "codes": {"0": "air", "1": "tissue", "2": "air"}},
    {"thickness": 1.0, "codes": {"0": "air", "1": "tissue", "2": "tissue"}}
  ],
  "materials": [{"name": "tissue", "tables": "T.dat", "density": 1.0}],
  "air": {"tables": "T.dat", "density": 0.0012, "energy_transfer": "A.dat"}
})";
constexpr const char* kStepMap = "01100\n01120\n00000\n";

// A record naming `file` as the run's description, with the digests given.
RecordContent recordNaming(const std::string& file, std::vector<RecordContent::Input> inputs) {
  RecordContent record;
  record.phantom = file;
  record.inputs = std::move(inputs);
  return record;
}

struct Line {
  double x1, y1, x2, y2;
  bool operator==(const Line&) const = default;
};

TEST(DescribedOutline, BoundaryOfTheCentralSlabsNonAirCells) {
  const Scratch scratch;
  const fs::path& dir = scratch.path();
  writeTextFile(dir / "step.json", kStepDescription);
  writeTextFile(dir / "step.dat", kStepMap);
  const PhantomDescription description = readPhantomDescription((dir / "step.json").string());
  auto phantom = std::make_unique<PhantomMap>();
  buildDescribedPhantom(*phantom, description, (dir / "step.json").string(), 0.25f);
  const PhantomOutline outline = describedOutline(description, *phantom);
  EXPECT_EQ(outline.name, "Step ");
  EXPECT_TRUE(outline.described);
  EXPECT_NEAR(outline.halfWidth(), 5.0, 1e-5);  // the box's sizes are single precision
  EXPECT_NEAR(outline.halfDepth(), 3.0, 1e-5);
  // Columns 2-3 and rows 1-2: x from -3 to 1 mm, y from -3 to 1 mm (rows
  // downward from the box's top), each side one merged line.
  std::vector<Line> lines;
  for (const OutlineItem& item : drawnOutline(outline, 3.14159)) {
    ASSERT_EQ(item.kind, OutlineItem::Kind::Line);
    const auto round = [](double v) { return std::round(v * 1e4) / 1e4; };
    lines.push_back({round(item.x1), round(item.y1), round(item.x2), round(item.y2)});
  }
  const std::vector<Line> expected = {{-3, -3, 1, -3}, {-3, 1, 1, 1}, {-3, -3, -3, 1}, {1, -3, 1, 1}};
  EXPECT_EQ(lines.size(), expected.size());
  for (const Line& line : expected) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
}

TEST(DescribedOutline, CylinderIsACircleAndTheChestPhantomsAreUnchanged) {
  const Scratch scratch;
  const fs::path path = scratch.path() / "body.json";
  writeTextFile(path, shipped("CTDI-Body.json"));
  const PhantomDescription description = readPhantomDescription(path.string());
  auto phantom = std::make_unique<PhantomMap>();
  buildDescribedPhantom(*phantom, description, path.string(), 0.25f);
  const PhantomOutline outline = describedOutline(description, *phantom);
  const std::vector<OutlineItem> items = drawnOutline(outline, 3.14159);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, OutlineItem::Kind::Arc);
  EXPECT_DOUBLE_EQ(items[0].radius, 160.0);
  EXPECT_DOUBLE_EQ(items[0].endAngle - items[0].startAngle, 2 * std::numbers::pi);
  // 32 cm across: the profiles stop at the grid's 160 mm, the frame at the body's depth.
  EXPECT_DOUBLE_EQ(outline.halfWidth(), 160.0);
  EXPECT_DOUBLE_EQ(outline.halfDepth(), 160.0);

  const PhantomOutline unread = unreadDescribedOutline("body.json");
  EXPECT_EQ(unread.name, "body.json ");
  EXPECT_TRUE(drawnOutline(unread, 3.14159).empty());
  EXPECT_DOUBLE_EQ(unread.halfWidth(), 160.0);
  EXPECT_DOUBLE_EQ(unread.halfDepth(), 110.0);

  for (int code = 1; code <= 4; ++code) {
    const auto ten = outlineItems(phantomOutline(code), 3.14159);
    const std::vector<OutlineItem> drawn = drawnOutline(phantomOutline(code), 3.14159);
    ASSERT_EQ(drawn.size(), ten.size());
    for (std::size_t n = 0; n < ten.size(); ++n) {
      const OutlineItem &a = drawn[n], &b = ten[n];
      EXPECT_TRUE(a.kind == b.kind && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.cx == b.cx &&
                  a.cy == b.cy && a.radius == b.radius && a.startAngle == b.startAngle && a.endAngle == b.endAngle)
          << "phantom " << code << ", item " << n;
    }
  }
}

// Where the description is looked for and when it is refused.
TEST(DescribedPhantomOf, FoundAsRecordedThenInTheDataDirectoryAndOnlyWithItsDigest) {
  const std::string head = shipped("CTDI-Head.json");
  const std::string digest = sha256OfBytes(head);
  const struct {
    const char* what;
    std::string recorded;  // options.phantom
    std::string beside;    // at the recorded path from the result's directory; "" none
    std::string inData;    // data/head.json; "" none
    bool recordsDigest;
    std::string usedFrom;  // "result", "data"; "" refused
    std::string problem;   // the refusal's start
  } cases[] = {
      {"beside, as recorded", "head.json", head, "", true, "result", ""},
      {"in a folder of the working directory", "sub/head.json", head, "", true, "result", ""},
      {"only in the data directory", "head.json", "", head, true, "data", ""},
      {"changed beside, intact in the data directory", "head.json", head + " ", head, true, "data", ""},
      {"changed everywhere", "head.json", head + " ", head + "\n", true, "",
       "the phantom description head.json is not the one the run read (its SHA-256 is not the one in run.run.json)"},
      {"nowhere", "sub/head.json", "", "", true, "",
       "the phantom description sub/head.json, named in run.run.json, is neither beside run.dos3 nor in "},
      {"no digest recorded", "head.json", head, head, false, "",
       "run.run.json names no digest of its phantom description head.json"},
      {"the digest's bytes, but no description", "head.json", "{}", "", true, "",
       "the phantom description head.json cannot be used: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Scratch scratch;
    const fs::path& root = scratch.path();
    fs::create_directories(root / "run" / "sub");
    fs::create_directories(root / "data");
    if (!c.beside.empty()) writeTextFile(root / "run" / c.recorded, c.beside);
    if (!c.inData.empty()) writeTextFile(root / "data" / "head.json", c.inData);
    const std::string recordedDigest = c.beside == "{}" ? sha256OfBytes("{}") : digest;
    const RecordContent record =
        recordNaming(c.recorded, c.recordsDigest ? std::vector<RecordContent::Input>{{c.recorded, recordedDigest}}
                                                 : std::vector<RecordContent::Input>{});
    const auto found = describedPhantomOf(root / "run" / "run.dos3", record, root / "data", 0.25f);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->recorded, c.recorded);
    if (c.usedFrom.empty()) {
      EXPECT_FALSE(found->usable());
      EXPECT_EQ(found->problem.rfind(c.problem, 0), 0u) << found->problem;
      continue;
    }
    ASSERT_TRUE(found->usable()) << found->problem;
    EXPECT_EQ(found->problem, "");
    EXPECT_EQ(found->path, c.usedFrom == "data" ? root / "data" / "head.json" : root / "run" / c.recorded);
    EXPECT_EQ(found->description->name, "CTDI head phantom, PMMA, 16 cm diameter, 15 cm long");
    EXPECT_EQ(found->phantom->nx(), 80);
  }
  // A run of the chest phantom names no description.
  EXPECT_FALSE(describedPhantomOf("run.dos3", RecordContent{}, "data", 0.25f).has_value());
}

// The map a description names is an input of the run too: a changed map is
// not the run's phantom.
TEST(DescribedPhantomOf, ItsMapMustBeTheRunsToo) {
  const Scratch scratch;
  const fs::path& dir = scratch.path();
  writeTextFile(dir / "step.json", kStepDescription);
  writeTextFile(dir / "step.dat", kStepMap);
  const RecordContent record = recordNaming(
      "step.json", {{"step.json", sha256OfBytes(kStepDescription)}, {"step.dat", sha256OfBytes(kStepMap)}});
  EXPECT_TRUE(describedPhantomOf(dir / "run.dos3", record, {}, 0.25f)->usable());
  writeTextFile(dir / "step.dat", "01100\n01110\n00000\n");
  const auto changed = describedPhantomOf(dir / "run.dos3", record, {}, 0.25f);
  EXPECT_FALSE(changed->usable());
  EXPECT_EQ(changed->problem,
            "the phantom map step.dat of step.json is not the one the run read (its SHA-256 is not the "
            "one in run.run.json)");
}

// The record's "options.phantom" is read leniently, like the other provenance.
TEST(DescribedPhantomOf, RecordNamesItsDescriptionLeniently) {
  const struct {
    const char* options;
    std::string phantom;
  } cases[] = {{R"({"phantom":"CTDI-Head.json","threads":2})", "CTDI-Head.json"},
               {R"({"threads":2})", ""},
               {R"({"phantom":7})", ""},
               {R"("head.json")", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const RecordParse parse = parseRecordText(std::string(R"({"record_version":2,"options":)") + c.options + "}");
    ASSERT_TRUE(parse.record) << parse.problem;
    EXPECT_EQ(parse.record->phantom, c.phantom);
  }
}

// A description whose name is not UTF-8 is recorded with U+FFFD and its
// bytes in "_hex" (as the engine writes every name); the record is read back
// to those bytes, so the description is found and its digest matched.
TEST(DescribedPhantomOf, NameThatIsNotUtf8IsFoundByItsRecordedBytes) {
  const Scratch scratch;
  const std::string head = shipped("CTDI-Head.json");
  const std::string name = "k\x93\xaa.json";  // cp932 bytes
  writeTextFile(scratch.path() / name, head);
  const std::string record = R"({"record_version":2,"options":{"phantom":"k\ufffd\ufffd.json","phantom_hex":"6b93aa2e6a736f6e"},
      "inputs":[{"file":"k\ufffd\ufffd.json","file_hex":"6b93aa2e6a736f6e","sha256":")" +
                             sha256OfBytes(head) + R"("}]})";
  const RecordParse parse = parseRecordText(record);
  ASSERT_TRUE(parse.record) << parse.problem;
  const auto found = describedPhantomOf(scratch.path() / "run.dos3", *parse.record, {}, 0.25f);
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->usable()) << found->problem;
  EXPECT_EQ(found->path, scratch.path() / name);
}

}  // namespace
