// Phantom descriptions: what the parser refuses and where, the grids they
// build (the chest descriptions bit for bit as the built-in phantoms, the
// cylinders by their outline).
#include "phantom_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "expect_input_error.h"
#include "phantom_dimensions.h"
#include "test_fixtures.h"

namespace {

// Lines numbered as the cases below expect them.
const std::string kGood = R"({
  "phantom_description": 1,
  "name": "test",
  "box": {"width": 4.0, "depth": 2.0, "length": 20.0},
  "columns": [[2, 1.0], [1, 2.0]],
  "rows": [[10, 0.2]],
  "map": {"file": "map.dat"},
  "slabs": [
    {"thickness": 1.8, "codes": {"1": "soft", "2": "soft", "3": "air"}},
    {"thickness": 16.4, "codes": {"1": "soft", "2": "lung", "3": "air"}},
    {"thickness": 1.8, "codes": {"1": "soft", "2": "soft", "3": "air"}}
  ],
  "materials": [
    {"name": "soft", "tables": "ICRUSoft.dat", "density": 1.0},
    {"name": "lung", "tables": "ICRUSoft.dat", "density": "lung density"}
  ],
  "air": {"tables": "ICRUSoft.dat", "density": 0.001293, "energy_transfer": "AirMUtr.dat"}
}
)";

struct BadCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> changes;
  int line;
  const char* reason;
};

std::filesystem::path shipped(const std::string& name) {
  return std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / name;
}

void expectSameAxis(const CellAxis& a, const CellAxis& b, const std::string& what) {
  EXPECT_EQ(a.count, b.count) << what;
  EXPECT_EQ(std::memcmp(a.width, b.width, sizeof a.width), 0) << what << " widths";
  EXPECT_EQ(std::memcmp(a.edge, b.edge, sizeof a.edge), 0) << what << " edges";
  EXPECT_EQ(std::memcmp(&a.bucketScale, &b.bucketScale, sizeof a.bucketScale), 0) << what;
  EXPECT_EQ(std::memcmp(a.bucketStart, b.bucketStart, sizeof a.bucketStart), 0) << what << " buckets";
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(PhantomDescription, GoodDescriptionIsRead) {
  const PhantomDescription d = parsePhantomDescription("test.json", kGood);
  EXPECT_EQ(d.name, "test");
  EXPECT_EQ(d.width, 4.0f);
  EXPECT_EQ(d.columnWidths, (std::vector<float>{1.0f, 1.0f, 2.0f}));
  EXPECT_EQ(d.rowWidths.size(), 10u);
  EXPECT_EQ(d.mapFile, "map.dat");
  ASSERT_EQ(d.materials.size(), 2u);
  EXPECT_TRUE(d.materials[1].densityFromLung);
  EXPECT_EQ(d.air.energyTransfer, "AirMUtr.dat");
  const DescribedCodes codes = describedCodes(d);
  // Code 2 is lung in the middle slab only; undefined codes stay 0.
  EXPECT_EQ(codes.tissue[1][2], kTissueSoft);
  EXPECT_EQ(codes.tissue[2][2], kTissueLung);
  EXPECT_EQ(codes.tissue[3][3], kTissueAir);
  EXPECT_EQ(codes.tissue[2][4], 0);
}

TEST(PhantomDescription, ErrorsNameTheLineAndTheReason) {
  const BadCase cases[] = {
      {"missing comma", {{"\"test\",", "\"test\""}}, 4, "not valid JSON"},
      {"unterminated", {{"\"AirMUtr.dat\"}\n}\n", "\"AirMUtr.dat\"}\n"}}, 17, "not valid JSON"},
      {"not an object", {{"{\n  \"phantom_description\"", "[\n  \"phantom_description\""}}, 2, "not valid JSON"},
      {"version", {{"\"phantom_description\": 1", "\"phantom_description\": 2"}}, 2, "format version"},
      {"unknown member", {{"\"test\",", "\"test\", \"colour\": 1,"}}, 3, "unknown member \"colour\""},
      {"missing member", {{"  \"rows\": [[10, 0.2]],", ""}}, 1, "lacks the member \"rows\""},
      {"member twice", {{"\"width\": 4.0,", "\"width\": 4.0, \"width\": 4.0,"}}, 4, "given twice"},
      {"negative width", {{"\"width\": 4.0", "\"width\": -4.0"}}, 4, "must be a number from 0.001 to 1000 (it is -4)"},
      {"width as text", {{"\"width\": 4.0", "\"width\": \"4\""}}, 4, "must be a number from 0.001 to 1000"},
      // Numbers that a 4-byte float would hold as 0 or infinity, and lengths
      // and densities beyond any phantom.
      {"box length 0 as a float", {{"\"length\": 20.0", "\"length\": 1e-40"}}, 4, "box length (cm) must be a number from"},
      {"cell width infinite as a float", {{"[[10, 0.2]]", "[[10, 1e39]]"}}, 6, "cell width (cm) must be a number from"},
      {"slab thickness 0 as a float", {{"16.4", "1e-50"}}, 10, "the thickness (cm) must be a number from"},
      {"density 0 as a float", {{"\"density\": 1.0", "\"density\": 1e-50"}}, 14, "in g/cm3 must be a number from 1e-06 to 30"},
      {"density infinite as a float", {{"\"density\": 1.0", "\"density\": 1e39"}}, 14, "(it is 1e+39)"},
      {"air density 0 as a float", {{"0.001293", "1e-50"}}, 17, "\"air\": \"density\" in g/cm3 must be a number"},
      {"cylinder of 1e-40 cm",
       {{"{\"file\": \"map.dat\"}", "{\"cylinder\": {\"diameter\": 1e-40, \"inside\": 1, \"outside\": 3}}"}},
       7,
       "the cylinder's diameter (cm) must be a number from"},
      {"too many cells", {{"[[2, 1.0], [1, 2.0]]", "[[200, 0.02]]"}}, 5, "from 1 to 120"},
      {"too many in sum", {{"[[2, 1.0], [1, 2.0]]", "[[100, 0.02], [100, 0.02]]"}}, 5, "more than 120 cells"},
      {"not a pair", {{"[1, 2.0]]", "[1, 2.0, 3]]"}}, 5, "pair [count, width in cm]"},
      {"columns short", {{"[1, 2.0]]", "[1, 1.0]]"}}, 5, "do not reach the box width"},
      {"rows short", {{"[[10, 0.2]]", "[[9, 0.2]]"}}, 6, "do not reach the box depth"},
      {"map both", {{"{\"file\": \"map.dat\"}", "{\"file\": \"map.dat\", \"cylinder\": {}}"}}, 7, "either"},
      {"cylinder too wide",
       {{"{\"file\": \"map.dat\"}", "{\"cylinder\": {\"diameter\": 3, \"inside\": 1, \"outside\": 3}}"}},
       7,
       "does not fit"},
      {"cylinder code undefined",
       {{"{\"file\": \"map.dat\"}", "{\"cylinder\": {\"diameter\": 2, \"inside\": 1, \"outside\": 7}}"}},
       7,
       "code 7"},
      {"slabs do not add up", {{"16.4", "16.0"}}, 8, "do not add up to the box length"},
      {"slab without thickness", {{"\"slabs\": [\n    {\"thickness\": 1.8,", "\"slabs\": [\n    {\"t\": 1.8,"}}, 9,
       "lacks the member \"thickness\""},
      {"two slabs", {{"\"air\"}},\n    {\"thickness\": 1.8, \"codes\": {\"1\": \"soft\", \"2\": \"soft\", \"3\": \"air\"}}\n", "\"air\"}}\n"}}, 8,
       "exactly three slabs"},
      {"slab 2 off centre", {{"1.8", "10.5"}, {"16.4", "7.7"}}, 10, "slab 2 must hold the middle"},
      {"code not a digit", {{"\"2\": \"lung\"", "\"x\": \"lung\""}}, 10, "not a map code"},
      {"unknown material", {{"\"2\": \"lung\"", "\"2\": \"bone\""}}, 10, "must name a listed material"},
      {"codes differ", {{"\"2\": \"lung\", ", ""}}, 10, "same codes as slab 1 (code 2 differs)"},
      // The dose is folded about the middle plane: slab 3 mirrors slab 1.
      {"slab 3 thicker than slab 1", {{"1.8", "1.5"}, {"16.4", "15.0"}, {"1.8", "3.5"}}, 11,
       "slab 3: the thickness (3.5 cm) must equal slab 1's (1.5 cm)"},
      {"slab 3 of another material",
       {{"{\"1\": \"soft\", \"2\": \"soft\", \"3\": \"air\"}}\n  ]", "{\"1\": \"air\", \"2\": \"soft\", \"3\": \"air\"}}\n  ]"}},
       11,
       "slab 3: code 1 must be \"soft\" as in slab 1 (it is \"air\")"},
      {"three materials",
       {{"\"lung density\"}", "\"lung density\"}, {\"name\": \"b\", \"tables\": \"x\", \"density\": 1}"}},
       13,
       "one or two materials"},
      {"material tables differ", {{"\"lung\", \"tables\": \"ICRUSoft.dat\"", "\"lung\", \"tables\": \"PMMA.dat\""}}, 15,
       "same tables"},
      {"air tables differ", {{"{\"tables\": \"ICRUSoft.dat\", \"density\": 0.001293", "{\"tables\": \"PMMA.dat\", \"density\": 0.001293"}}, 17,
       "same tables"},
      {"density word", {{"\"lung density\"", "\"light\""}}, 15, "or \"lung density\""},
      {"air takes no lung density", {{"0.001293", "\"lung density\""}}, 17, "must be a number from"},
      {"material named air", {{"\"name\": \"lung\"", "\"name\": \"air\""}}, 15, "needs another name"},
      {"material twice", {{"\"name\": \"lung\"", "\"name\": \"soft\""}}, 15, "given twice"},
      {"air without transfer", {{", \"energy_transfer\": \"AirMUtr.dat\"", ""}}, 17, "lacks the member"},
      {"air around not a truth value", {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"air_around\": 1\n"}}, 18,
       "\"air_around\" must be true or false"},
      {"region not known", {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": {\"middle\": {}}\n"}}, 18,
       "unknown member \"middle\""},
      {"disc outside the box",
       {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": {\"centre\": {\"x\": 0, \"y\": 0.8, \"diameter\": 1}}\n"}},
       18, "the centre region does not lie inside the box"},
      {"disc outside the dose grid",
       {{"\"depth\": 2.0", "\"depth\": 30.0"},
        {"[[10, 0.2]]", "[[100, 0.3]]"},
        {"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": {\"lateral\": {\"x\": 0, \"y\": 11, \"diameter\": 1}}\n"}},
       18, "the lateral region does not lie inside the dose grid"},
      {"disc without diameter",
       {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": {\"anterior\": {\"x\": 0, \"y\": 0}}\n"}}, 18,
       "lacks the member \"diameter\""},
      {"regions as another text",
       {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": \"chest\"\n"}}, 18,
       "\"regions\" must be an object of discs or \"chest boxes\""},
      {"disc x as text",
       {{"\"AirMUtr.dat\"}\n", "\"AirMUtr.dat\"},\n  \"regions\": {\"centre\": {\"x\": \"0\", \"y\": 0, \"diameter\": 1}}\n"}},
       18, "x must be a number"},
  };
  for (const BadCase& c : cases) {
    std::string text = kGood;
    for (const auto& [from, to] : c.changes) {
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << from;
      text.replace(at, from.size(), to);
    }
    expectInputError([&] { parsePhantomDescription("dir/test.json", text); }, "dir/test.json", c.line, c.reason,
                     c.name);
  }
}

TEST(PhantomDescription, ChestDescriptionsBuildTheBuiltInGridsBitForBit) {
  const std::string data = (std::filesystem::path(VELTARO_SOURCE_DIR) / "data").string();
  const char* descriptions[] = {"Chest-Adult.json", "Chest-10.json", "Chest-5.json", "Chest-1.json"};
  for (int code = 1; code <= kPhantomCount; ++code) {
    SCOPED_TRACE(descriptions[code - 1]);
    auto builtIn = std::make_unique<PhantomMap>();
    auto described = std::make_unique<PhantomMap>();
    loadPhantom(*builtIn, code, 0.26f, data);
    const std::string path = shipped(descriptions[code - 1]).string();
    buildDescribedPhantom(*described, readPhantomDescription(path), path, 0.26f);
    EXPECT_EQ(std::memcmp(builtIn->code, described->code, sizeof builtIn->code), 0) << "tissue codes";
    expectSameAxis(builtIn->columns, described->columns, "columns");
    expectSameAxis(builtIn->rows, described->rows, "rows");
    expectSameAxis(builtIn->slabs, described->slabs, "slabs");
    for (auto [a, b] : {std::pair{builtIn->width, described->width}, {builtIn->halfWidth, described->halfWidth},
                        {builtIn->depth, described->depth}, {builtIn->halfDepth, described->halfDepth},
                        {builtIn->length, described->length}, {builtIn->halfLength, described->halfLength}})
      EXPECT_TRUE(sameBits(a, b)) << a << " " << b;
    for (int tissue = 0; tissue <= 3; ++tissue)
      EXPECT_TRUE(sameBits(builtIn->density[tissue], described->density[tissue])) << "density " << tissue;
  }
}

TEST(PhantomDescription, CylindersHoldTheirMaterialInsideTheOutline) {
  struct Case {
    const char* file;
    float diameter, length;
    int cells;
  };
  for (const Case& c : {Case{"PMMA-Cylinder-32cm.json", 32.0f, 100.0f, 120}, Case{"CTDI-Head.json", 16.0f, 15.0f, 80},
                        Case{"CTDI-Body.json", 32.0f, 15.0f, 100}}) {
    SCOPED_TRACE(c.file);
    const std::string path = shipped(c.file).string();
    const PhantomDescription d = readPhantomDescription(path);
    EXPECT_EQ(d.materials.at(0).tables, "PMMA.dat");
    auto p = std::make_unique<PhantomMap>();
    buildDescribedPhantom(*p, d, path, 0.26f);
    EXPECT_EQ(p->nx(), c.cells);
    EXPECT_EQ(p->ny(), c.cells);
    EXPECT_EQ(p->width, c.diameter);
    EXPECT_EQ(p->halfLength, c.length / 2);
    EXPECT_EQ(p->columns.edge[c.cells], c.diameter);
    EXPECT_EQ(p->slabs.edge[3], c.length);
    EXPECT_EQ(p->density[kTissueSoft], 1.19f);
    EXPECT_EQ(p->density[kTissueAir], 0.001205f);
    const int mid = c.cells / 2;
    for (int slab = 1; slab <= 3; ++slab) {
      // Centre, the cells on the outline's edge along both axes, and the corners.
      EXPECT_EQ(p->tissue(mid, slab, mid), kTissueSoft);
      EXPECT_EQ(p->tissue(1, slab, mid), kTissueSoft);
      EXPECT_EQ(p->tissue(mid + 1, slab, c.cells), kTissueSoft);
      EXPECT_EQ(p->tissue(1, slab, 1), kTissueAir);
      EXPECT_EQ(p->tissue(c.cells, slab, c.cells), kTissueAir);
    }
    // The cells inside cover the disc's area to within the outline's cells.
    double inside = 0;
    for (int row = 1; row <= c.cells; ++row)
      for (int column = 1; column <= c.cells; ++column)
        if (p->tissue(column, 2, row) == kTissueSoft) inside += p->columns.width[column] * p->rows.width[row];
    const double area = 3.14159265358979 * c.diameter * c.diameter / 4;
    EXPECT_NEAR(inside, area, 0.005 * area);
  }
}

TEST(PhantomDescription, MapFileErrorsNameTheMapLine) {
  fixtures::TempDir dir;
  std::ofstream(dir / "test.json") << kGood;
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int line;
    const char* reason;
  };
  const std::string good = "113";
  const Case cases[] = {
      {"undefined code", {good, good, good, good, "143", good, good, good, good, good}, 5, "character '4'"},
      {"blank reads as 0", {good, good, good, "1 3", good, good, good, good, good, good}, 4, "character ' '"},
      {"short line", {good, good, good, good, good, good, "11", good, good, good}, 7, "too short"},
      {"too few rows", {good, good, good}, 0, "row 4 of 10"},
      // A map larger than its grid is refused, not cut.
      {"row too long", {good, good, "1131", good, good, good, good, good, good, good}, 3,
       "row 3 has more than the 3 columns that \"columns\" gives: column 4 holds the character '1'"},
      {"too many rows", {good, good, good, good, good, good, good, good, good, good, "", good}, 12,
       "more than the 10 rows that \"rows\" gives: row 12 holds codes"},
  };
  for (const Case& c : cases) {
    fixtures::writeLines(dir / "map.dat", c.rows);
    const std::string path = (dir / "test.json").string();
    const PhantomDescription d = readPhantomDescription(path);
    auto p = std::make_unique<PhantomMap>();
    // A missing row is reported at the file's end.
    try {
      buildDescribedPhantom(*p, d, path, 0.3f);
      ADD_FAILURE() << c.name;
    } catch (const InputError& e) {
      EXPECT_EQ(std::filesystem::path(e.file()).filename(), "map.dat") << c.name;
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line) << c.name;
      }
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // Blanks after a row and blank lines after the last are no cells.
  fixtures::writeLines(dir / "map.dat", {good, good + "  ", good, good, good, good, good, good, good, good, "", " "});
  {
    const std::string path = (dir / "test.json").string();
    auto p = std::make_unique<PhantomMap>();
    EXPECT_NO_THROW(buildDescribedPhantom(*p, readPhantomDescription(path), path, 0.3f));
  }
  std::filesystem::remove(dir / "map.dat");
  const std::string path = (dir / "test.json").string();
  expectInputError(
      [&] {
        auto p = std::make_unique<PhantomMap>();
        buildDescribedPhantom(*p, readPhantomDescription(path), path, 0.3f);
      },
      "map.dat", 0, "cannot be opened");
}

TEST(PhantomDescription, NamedFilesAreFoundBesideTheDescription) {
  EXPECT_EQ(describedPath("data/x.json", "PMMA.dat"), "data/PMMA.dat");
  EXPECT_EQ(describedPath("x.json", "PMMA.dat"), "PMMA.dat");
  EXPECT_EQ(describedPath("/a/b/x.json", "../PMMA.dat"), "/a/b/../PMMA.dat");
  EXPECT_EQ(describedPath("data/x.json", "/tables/PMMA.dat"), "/tables/PMMA.dat");
}

namespace {

// kGood with other columns (width 4 cm), its map written beside it.
std::unique_ptr<PhantomMap> builtWithMap(const fixtures::TempDir& dir, const std::string& columns,
                                         const std::vector<std::string>& rows) {
  std::string text = kGood;
  text.replace(text.find("[[2, 1.0], [1, 2.0]]"), 20, columns);
  std::ofstream(dir / "test.json") << text;
  fixtures::writeLines(dir / "map.dat", rows);
  const std::string path = (dir / "test.json").string();
  auto p = std::make_unique<PhantomMap>();
  buildDescribedPhantom(*p, readPhantomDescription(path), path, 0.3f);
  return p;
}

}  // namespace

// The folded dose assumes a phantom that is its own mirror image across the
// axis: what differs is counted in map cells inside the box, by geometry, so
// unequal cell widths and cells beyond the box are taken as they lie.
TEST(PhantomAsymmetry, CountsTheCellsThatDifferFromTheirMirrorImage) {
  fixtures::TempDir dir;
  const std::vector<std::string> ten(10, "131");
  std::vector<std::string> topRow = ten;
  topRow[0] = "111";
  struct Case {
    const char* name;
    std::string columns;
    std::vector<std::string> rows;
    int leftRight, topBottom;
  } cases[] = {
      {"symmetric", "[[4, 1.0]]", std::vector<std::string>(10, "1331"), 0, 0},
      {"one side lung", "[[4, 1.0]]", std::vector<std::string>(10, "2331"), 20, 0},
      // Row 1 has soft tissue where row 10 has air: both rows' middle cells.
      {"top row differs", "[[1, 1.0], [1, 2.0], [1, 1.0]]", topRow, 0, 2},
      // The same codes on unequal widths: x in 0..2 is code 1, 2..4 code 3.
      {"unequal widths", "[[2, 1.0], [1, 2.0]]", std::vector<std::string>(10, "113"), 30, 0},
      {"unequal widths, symmetric", "[[1, 1.0], [1, 2.0], [1, 1.0]]", ten, 0, 0},
  };
  for (const Case& c : cases) {
    const auto p = builtWithMap(dir, c.columns, c.rows);
    const PhantomAsymmetry a = phantomAsymmetry(*p);
    EXPECT_EQ(a.leftRight, c.leftRight) << c.name;
    EXPECT_EQ(a.topBottom, c.topBottom) << c.name;
  }

  // The shipped phantoms: the cylinders and the chest maps inside their box
  // (the 1-year-old's 56th row lies beyond it).
  for (const char* name : {"CTDI-Head.json", "CTDI-Body.json", "PMMA-Cylinder-32cm.json", "Chest-Adult.json",
                           "Chest-10.json", "Chest-5.json", "Chest-1.json"}) {
    const std::string path = shipped(name).string();
    auto p = std::make_unique<PhantomMap>();
    buildDescribedPhantom(*p, readPhantomDescription(path), path, 0.26f);
    EXPECT_TRUE(phantomAsymmetry(*p).symmetric())
        << name << ": " << phantomAsymmetry(*p).leftRight << " " << phantomAsymmetry(*p).topBottom;
  }
}

// Line numbers are counted once through the text: a large description is
// refused quickly (it took minutes when every value counted from the start).
TEST(PhantomDescription, LargeDescriptionIsReadInLinearTime) {
  std::string text = kGood;
  std::string runs = "[";
  for (int i = 0; i < 200000; ++i) runs += i == 0 ? "[1, 0.02]" : ",\n [1, 0.02]";
  runs += "]";
  text.replace(text.find("[[2, 1.0], [1, 2.0]]"), 20, runs);
  ASSERT_GT(text.size(), 2000000u);
  // Processor time, so that a busy machine does not fail the test.
  const std::clock_t start = std::clock();
  expectInputError([&] { parsePhantomDescription("big.json", text); }, "big.json", 125, "more than 120 cells",
                   "200000 runs");
  EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 2.0);
}
