// Voxel worlds: a small world read back voxel for voxel, every refusal with
// its member and reason, and the shipped and generated worlds of the
// validation cases against the figures of their cases.
#include "voxel_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "expect_input_error.h"
#include "file_digest.h"
#include "gzip_bytes.h"
#include "test_fixtures.h"

namespace {

using Json = nlohmann::json;
using Volumes = std::map<std::string, std::string>;

// The small grid is 4 x 3 x 2 = 24 voxels, few enough to check one by one. Each axis has a
// different length, so a swap of two axes changes the sizes and the byte counts the refusals
// quote.
constexpr int kNx = 4, kNy = 3, kNz = 2;
constexpr size_t kVoxels = kNx * kNy * kNz;

// Gives the linear index with x fastest, then y, then z, the order every volume is laid out in.
// For example, (3, 2, 1) gives 3 + 4 * (2 + 3 * 1) = 23, the last voxel, and (2, 1, 1) gives 2 + 4
// * (1 + 3) = 18.
size_t at(int i, int j, int k) { return static_cast<size_t>(i + kNx * (j + kNy * k)); }

// Material IDs 0, 1 and 2 in a pattern that differs along every axis, and ID
// 5 in the one voxel (3, 0, 1), so that an axis taken for another shows.
uint8_t idAt(int i, int j, int k) { return i == 3 && j == 0 && k == 1 ? 5 : static_cast<uint8_t>((i + 2 * j + k) % 3); }
// Organ labels: 300 (beyond 8 bits) on ID 2, 7 on ID 5, none elsewhere.
uint16_t labelAt(int i, int j, int k) {
  // Labels follow the ID, so labels and IDs stay consistent: every ID-2 voxel carries 300 and the
  // single ID-5 voxel carries 7.
  const uint8_t id = idAt(i, j, k);
  // For example, (2, 0, 0) has (2 + 0 + 0) % 3 = 2, so it gets label 300; it is the first such
  // voxel in index order. Eight voxels have ID 2, so eight hold 300, the count one refusal quotes.
  return id == 2 ? 300 : id == 5 ? 7 : 0;
}
// Each step is a power-of-two fraction, so every value is exact in float and can be compared with
// EXPECT_EQ. For example, (1, 2, 1) gives 1 + 0.25 + 0.25 + 0.0625 = 1.5625. The values run from 1
// to 2.0625, inside the 1e-06 to 30 g/cm3 range the reader enforces.
float densityAt(int i, int j, int k) { return 1.0f + 0.25f * i + 0.125f * j + 0.0625f * k; }

// Builds one byte per voxel in index order: the uncompressed ID volume.
std::string idBytes() {
  std::string bytes(kVoxels, '\0');
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) bytes[at(i, j, k)] = static_cast<char>(idAt(i, j, k));
  return bytes;
}
std::string labelBytes() {
  // Builds two bytes per voxel, low byte first, so label 300 is stored as 44 then 1. Reading the
  // high byte wrongly, or reading the volume as 8 bits, would change it.
  std::string bytes(2 * kVoxels, '\0');
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) {
        // Masks to the low 8 bits; the next line stores the bits above them.
        bytes[2 * at(i, j, k)] = static_cast<char>(labelAt(i, j, k) & 0xff);
        bytes[2 * at(i, j, k) + 1] = static_cast<char>(labelAt(i, j, k) >> 8);
      }
  return bytes;
}
// Writes each float as four bytes, low byte first, so the bytes come out the same on any host byte
// order.
std::string floatBytes(const std::vector<float>& values) {
  std::string bytes(4 * values.size(), '\0');
  for (size_t v = 0; v < values.size(); ++v) {
    uint32_t word;
    // Copies the float's bit pattern into a 32-bit word, so it can be shifted out byte by byte
    // without treating the float's storage as an integer.
    std::memcpy(&word, &values[v], 4);
    for (int b = 0; b < 4; ++b) bytes[4 * v + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}
// Builds the expected density per voxel in index order; the density refusals change one entry of
// it.
std::vector<float> densities() {
  std::vector<float> values(kVoxels);
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) values[at(i, j, k)] = densityAt(i, j, k);
  return values;
}

// The small world with every optional member: materials out of ID order,
// elements out of Z order, one composition summing to 0.9995; the IDs packed,
// labels and densities raw.
Json tinyWorld() {
  // The compositions sum as follows: Air 0.755 + 0.232 + 0.013 = 1, Bone's nine fractions = 1, and
  // Soft 0.7 + 0.1 + 0.1995 = 0.9995. Soft is 0.0005 short, inside the 0.001 tolerance, so it is
  // accepted and scaled up.
  return Json::parse(R"({
    "voxel_world": 1,
    "name": "tiny",
    "grid": {"size": [4, 3, 2], "voxel_mm": [1, 2, 3], "axes": "LPS"},
    "ids": {"file": "ids.bin.gz"},
    "density": {"file": "density.raw", "type": "float32"},
    "organs": {"file": "labels.raw", "bits": 16, "names": {"7": "Marker organ", "300": "Bone organ"}},
    "materials": [
      {"id": 5, "name": "Marker", "density": 2.5, "composition": {"I": 1}, "scored": true},
      {"id": 0, "name": "Air", "density": 0.001205, "composition": {"N": 0.755, "O": 0.232, "Ar": 0.013}},
      {"id": 2, "name": "Bone", "density": 1.92, "composition": {"O": 0.435, "Ca": 0.225, "H": 0.034, "C": 0.155,
                                                                 "N": 0.042, "P": 0.103, "Mg": 0.002, "Na": 0.001,
                                                                 "S": 0.003}, "scored": true},
      {"id": 1, "name": "Soft", "density": 1.03, "composition": {"O": 0.7, "H": 0.1, "C": 0.1995}}
    ]
  })");
}

// Keys match the "file" members of tinyWorld. Only the ID volume is gzipped; the labels and
// densities are raw bytes.
Volumes tinyVolumes() {
  return {{"ids.bin.gz", gzipBytes(idBytes())}, {"labels.raw", labelBytes()}, {"density.raw", floatBytes(densities())}};
}

// Serves volumes from memory instead of disk. The loader keeps a reference to the map, so the map
// must outlive every call. Each caller here passes a local that lives through the parse.
VolumeLoader loaderOf(const Volumes& volumes) {
  return [&volumes](const std::string& name) {
    auto found = volumes.find(name);
    // Uses the same reason as a file that cannot be opened, at position 0, so the missing-volume
    // cases read like the disk path.
    if (found == volumes.end()) throw InputError(name, 0, "cannot be opened: No such file or directory");
    return found->second;
  };
}

// Puts the description and its volumes side by side in one folder, where readVoxelWorld looks for
// the volumes. Binary mode keeps the bytes unchanged. Each temporary stream is closed at the end
// of its statement, before anything reads the file.
void writeWorld(const std::filesystem::path& folder, const Json& world, const Volumes& volumes) {
  std::ofstream(folder / "world.json", std::ios::binary) << world.dump(2);
  for (const auto& [name, bytes] : volumes) std::ofstream(folder / name, std::ios::binary) << bytes;
}

}  // namespace

TEST(VoxelWorld, ReadsASmallWorldAndItsVolumesFromTheDescriptionsFolder) {
  fixtures::TempDir dir;
  writeWorld(dir.path(), tinyWorld(), tinyVolumes());

  // Goes through the disk path: the volume names in the description resolve against the folder of
  // world.json.
  const VoxelWorldDescription w = readVoxelWorld((dir / "world.json").string());
  EXPECT_EQ(w.name, "tiny");
  EXPECT_EQ((std::array<int, 3>{w.nx, w.ny, w.nz}), (std::array<int, 3>{4, 3, 2}));
  EXPECT_EQ(w.voxelMm, (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(w.axes, (std::array<char, 3>{'L', 'P', 'S'}));
  // The description has no "outside" member, so air is the default.
  EXPECT_TRUE(w.airOutside);
  ASSERT_EQ(w.ids.size(), kVoxels);
  ASSERT_EQ(w.labels.size(), kVoxels);
  ASSERT_EQ(w.density.size(), kVoxels);
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) {
        EXPECT_EQ(w.ids[at(i, j, k)], idAt(i, j, k)) << i << " " << j << " " << k;
        EXPECT_EQ(w.labels[at(i, j, k)], labelAt(i, j, k)) << i << " " << j << " " << k;
        EXPECT_EQ(w.density[at(i, j, k)], densityAt(i, j, k)) << i << " " << j << " " << k;
      }
  // Lists the volumes in the order IDs, density, labels. This differs from the member order in the
  // description and from the map's name order.
  EXPECT_EQ(w.volumeFiles, (std::vector<std::string>{"ids.bin.gz", "density.raw", "labels.raw"}));

  // Materials by ID; fractions scaled to 1, elements by atomic number.
  ASSERT_EQ(w.materials.size(), 4u);
  std::vector<int> ids;
  for (const VoxelMaterial& m : w.materials) ids.push_back(m.id);
  // The materials were written as 5, 0, 2, 1 and come back sorted by ID, so an index into
  // materials is a rank by ID, not the order in the file.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 5}));
  // Index 1 is ID 1 after sorting.
  const VoxelMaterial& soft = w.materials[1];
  EXPECT_EQ(soft.name, "Soft");
  EXPECT_EQ(soft.material.name, "Soft");
  EXPECT_DOUBLE_EQ(soft.material.density, 1.03);
  EXPECT_FALSE(soft.scored);
  ASSERT_EQ(soft.material.elements.size(), 3u);
  EXPECT_EQ(soft.material.elements[0].Z, 1);
  EXPECT_EQ(soft.material.elements[1].Z, 6);
  EXPECT_EQ(soft.material.elements[2].Z, 8);
  // Each fraction is divided by the sum: 0.1 / 0.9995 ≈ 0.10005. The scaled fractions then sum to
  // exactly 1.
  EXPECT_DOUBLE_EQ(soft.material.elements[0].massFraction, 0.1 / 0.9995);
  EXPECT_DOUBLE_EQ(soft.material.elements[2].massFraction, 0.7 / 0.9995);
  std::vector<int> boneZ;
  for (const ElementShare& e : w.materials[2].material.elements) boneZ.push_back(e.Z);
  // Bone's elements were given in a scattered order and come back by atomic number: H, C, N, O,
  // Na, Mg, P, S, Ca.
  EXPECT_EQ(boneZ, (std::vector<int>{1, 6, 7, 8, 11, 12, 15, 16, 20}));
  // materials[3] is ID 5, Marker, marked scored.
  EXPECT_TRUE(w.materials[3].scored);

  // With a label volume the organs are its names, by label.
  ASSERT_EQ(w.organs.size(), 2u);
  // Organs are sorted by numeric label, so 7 comes before 300. A text order of the keys would put
  // "300" first.
  EXPECT_EQ(w.organs[0].label, 7);
  EXPECT_EQ(w.organs[0].name, "Marker organ");
  EXPECT_EQ(w.organs[1].label, 300);
  EXPECT_EQ(w.organs[1].name, "Bone organ");

  // The grid's centre lies at the origin and is the isocentre; x grows to the
  // left, y to the back, z upwards.
  EXPECT_EQ(w.isocentreMm, (std::array<double, 3>{0, 0, 0}));
  // With the centre at 0, voxel (0, 0, 0) sits (n - 1) / 2 voxels below it on each axis: x -1.5 *
  // 1, y -1 * 2, z -0.5 * 3 gives (-1.5, -2, -1.5).
  EXPECT_EQ(voxelCentreMm(w, 0, 0, 0), (std::array<double, 3>{-1.5, -2, -1.5}));
  // The last voxel mirrors the first through the centre.
  EXPECT_EQ(voxelCentreMm(w, 3, 2, 1), (std::array<double, 3>{1.5, 2, 1.5}));
  // One step in i adds voxel_mm[0] = 1 mm along +x, which for LPS points to the patient's left.
  EXPECT_EQ(voxelCentreMm(w, 1, 0, 0), (std::array<double, 3>{-0.5, -2, -1.5}));
  EXPECT_EQ(w.originMm, voxelCentreMm(w, 0, 0, 0));

  // The file just parsed is recognised as a voxel world.
  EXPECT_TRUE(isVoxelWorldFile((dir / "world.json").string()));
}

TEST(VoxelWorld, WithoutAnOrganVolumeTheScoredMaterialsAreTheOrgans) {
  // Other axes and a given origin and isocentre; no density, no labels.
  Json world = tinyWorld();
  // The next edits remove both optional volumes, flip every axis, give an explicit origin and
  // isocentre, and change the outside from air to vacuum.
  world.erase("organs");
  world.erase("density");
  world["grid"]["axes"] = "RAI";
  world["grid"]["origin_mm"] = {10, 20, 30};
  world["grid"]["isocentre_mm"] = {1, 2, 3};
  world["outside"] = "vacuum";
  // Replaces the gzipped IDs with raw bytes under a name without .gz. The name decides how the
  // volume is read, since the raw bytes under "ids.bin.gz" are refused as not gzip.
  Volumes volumes = tinyVolumes();
  volumes.erase("ids.bin.gz");
  volumes["ids.raw"] = idBytes();
  world["ids"]["file"] = "ids.raw";
  // Parses from text with an in-memory loader, with no files involved.
  const VoxelWorldDescription w = parseVoxelWorld("world.json", world.dump(), loaderOf(volumes));
  EXPECT_FALSE(w.airOutside);
  EXPECT_TRUE(w.labels.empty());
  EXPECT_TRUE(w.density.empty());
  // With no organ volume, the organs are the scored materials, taken by ID: 2 (Bone), then 5
  // (Marker). Each carries its material's name and uses its ID as the label.
  ASSERT_EQ(w.organs.size(), 2u);
  EXPECT_EQ(w.organs[0].label, 2);
  EXPECT_EQ(w.organs[0].name, "Bone");
  EXPECT_EQ(w.organs[1].label, 5);
  EXPECT_EQ(w.organs[1].name, "Marker");
  EXPECT_EQ(w.axes, (std::array<char, 3>{'R', 'A', 'I'}));
  EXPECT_EQ(w.isocentreMm, (std::array<double, 3>{1, 2, 3}));
  // x grows to the right, y to the front, z downwards.
  EXPECT_EQ(voxelCentreMm(w, 0, 0, 0), (std::array<double, 3>{10, 20, 30}));
  // RAI reverses every LPS direction, so each index step subtracts: x 10 - 3 * 1 = 7, y 20 - 2 * 2
  // = 16, z 30 - 1 * 3 = 27.
  EXPECT_EQ(voxelCentreMm(w, 3, 2, 1), (std::array<double, 3>{7, 16, 27}));

  // By default the centre is the isocentre whichever way the axes point.
  world["grid"].erase("origin_mm");
  world["grid"].erase("isocentre_mm");
  const VoxelWorldDescription centred = parseVoxelWorld("world.json", world.dump(), loaderOf(volumes));
  EXPECT_EQ(centred.isocentreMm, (std::array<double, 3>{0, 0, 0}));
  // With no origin the grid is again centred on 0. Under RAI the first voxel lands at +1.5, +2,
  // +1.5, the mirror of its LPS position.
  EXPECT_EQ(voxelCentreMm(centred, 0, 0, 0), (std::array<double, 3>{1.5, 2, 1.5}));
}

TEST(VoxelWorld, RefusesNamingTheDescriptionTheMemberAndTheReason) {
  struct Case {
    const char* name;
    // Edits the good world and volumes in place; each case then parses the result.
    std::function<void(Json&, Volumes&)> change;
    // Text expected in the error message. Several cases give only its leading part, where another
    // case already quotes the message in full.
    const char* reason;
  };
  // Replaces the ID volume with the given bytes, gzipped again, so the broken content is tested
  // rather than the gzip layer. For example, a 23-byte payload tests the short-volume check.
  const auto setIds = [](Volumes& v, std::string bytes) { v["ids.bin.gz"] = gzipBytes(bytes); };
  // Copies the good IDs with one byte changed. withId(at(2, 1, 1), 9) sets byte 18 to an ID no
  // material has.
  const auto withId = [](size_t index, uint8_t id) {
    std::string bytes = idBytes();
    bytes[index] = static_cast<char>(id);
    return bytes;
  };
  // Returns a change that writes the good densities with one voxel replaced. It captures index and
  // value by copy, because the returned change outlives this call.
  const auto setDensity = [](size_t index, float value) {
    return [index, value](Json&, Volumes& v) {
      std::vector<float> d = densities();
      d[index] = value;
      v["density.raw"] = floatBytes(d);
    };
  };
  // Each case is one edit away from the good world. The byte counts follow from the grid: 24 ID
  // bytes, 48 label bytes at 16 bits, 96 density bytes. The limits quoted include 2147483647 per
  // axis, 2^31 voxels in total, 0.001 to 1000 mm per voxel, and IDs 0 to 255.
  const std::vector<Case> cases = {
      {"root not an object", [](Json& w, Volumes&) { w = Json::array({1}); }, "must be a JSON object"},
      {"no version", [](Json& w, Volumes&) { w.erase("voxel_world"); }, "lacks the member \"voxel_world\""},
      {"version 2", [](Json& w, Volumes&) { w["voxel_world"] = 2; }, "voxel_world: must be 1, the format version"},
      {"version as text", [](Json& w, Volumes&) { w["voxel_world"] = "1"; }, "voxel_world: must be 1"},
      {"unknown member", [](Json& w, Volumes&) { w["colour"] = "red"; }, "colour: an unknown member"},
      {"no grid", [](Json& w, Volumes&) { w.erase("grid"); }, "lacks the member \"grid\""},
      {"unknown grid member", [](Json& w, Volumes&) { w["grid"]["spacing"] = 1; }, "grid.spacing: an unknown member"},
      {"empty name", [](Json& w, Volumes&) { w["name"] = ""; }, "name: must be a non-empty string"},
      {"size zero", [](Json& w, Volumes&) { w["grid"]["size"][1] = 0; },
       "grid.size[1]: must be a whole number from 1 to 2147483647"},
      {"size negative", [](Json& w, Volumes&) { w["grid"]["size"][0] = -4; }, "grid.size[0]: must be a whole number"},
      {"size not whole", [](Json& w, Volumes&) { w["grid"]["size"][2] = 2.5; }, "grid.size[2]: must be a whole number"},
      {"size of two axes",
       [](Json& w, Volumes&) {
         // Only two axes are given, so the list has the wrong length.
         w["grid"]["size"] = {4, 3};
       },
       "grid.size: must be a list of three"},
      {"size beyond 2^31 voxels",
       [](Json& w, Volumes&) {
         // Each axis alone is valid, but 2048 * 2048 * 513 = 2151677952 voxels exceeds 2^31 =
         // 2147483648. Only the check on the product catches it.
         w["grid"]["size"] = {2048, 2048, 513};
       },
       "grid.size: 2048 x 2048 x 513 = 2151677952 voxels, more than the 2147483648 (2^31)"},
      {"size beyond an int", [](Json& w, Volumes&) { w["grid"]["size"][0] = 4294967300u; },
       "grid.size[0]: must be a whole number from 1 to 2147483647"},
      {"voxel size zero", [](Json& w, Volumes&) { w["grid"]["voxel_mm"][2] = 0; },
       "grid.voxel_mm[2]: must be a number from 0.001 to 1000 (mm) (it is 0)"},
      {"voxel size negative", [](Json& w, Volumes&) { w["grid"]["voxel_mm"][0] = -1; }, "grid.voxel_mm[0]: must be"},
      {"voxel size as text", [](Json& w, Volumes&) { w["grid"]["voxel_mm"][1] = "1"; }, "grid.voxel_mm[1]: must be"},
      {"axes letter unknown", [](Json& w, Volumes&) { w["grid"]["axes"] = "LPX"; },
       "grid.axes: \"LPX\" is not three letters"},
      {"axes in the wrong order", [](Json& w, Volumes&) { w["grid"]["axes"] = "PLS"; },
       "grid.axes: \"PLS\" is not three letters naming where x, y and z point"},
      {"axes with the long axis across", [](Json& w, Volumes&) { w["grid"]["axes"] = "LSP"; }, "grid.axes: \"LSP\""},
      {"axes in lower case", [](Json& w, Volumes&) { w["grid"]["axes"] = "lps"; }, "grid.axes: \"lps\""},
      {"axes too short", [](Json& w, Volumes&) { w["grid"]["axes"] = "LP"; }, "grid.axes: \"LP\""},
      {"origin far away",
       [](Json& w, Volumes&) {
         // 1e7 mm is outside the ±1e6 mm allowed for the origin.
         w["grid"]["origin_mm"] = {1e7, 0, 0};
       },
       "grid.origin_mm[0]: must be a number from -1e+06 to 1e+06 (mm)"},
      {"isocentre of two",
       [](Json& w, Volumes&) {
         // The isocentre needs three coordinates; two are refused.
         w["grid"]["isocentre_mm"] = {0, 0};
       },
       "grid.isocentre_mm: must be a list of three numbers"},
      {"outside unknown", [](Json& w, Volumes&) { w["outside"] = "water"; }, "outside: must be \"air\""},
      {"no materials", [](Json& w, Volumes&) { w["materials"] = Json::array(); }, "materials: must be a list"},
      {"material ID twice", [](Json& w, Volumes&) { w["materials"][2]["id"] = 5; },
       "materials[2].id: ID 5 is given twice (also materials[0])"},
      {"material ID 256", [](Json& w, Volumes&) { w["materials"][1]["id"] = 256; },
       "materials[1].id: must be a whole number from 0 to 255"},
      {"material name twice", [](Json& w, Volumes&) { w["materials"][3]["name"] = "Air"; },
       "materials[3].name: the name \"Air\" is given twice (also materials[1])"},
      {"material without density", [](Json& w, Volumes&) { w["materials"][1].erase("density"); },
       "materials[1]: lacks the member \"density\""},
      {"density zero", [](Json& w, Volumes&) { w["materials"][0]["density"] = 0; },
       "materials[0].density: must be a number from 1e-06 to 30 (g/cm3) (it is 0)"},
      {"density negative", [](Json& w, Volumes&) { w["materials"][0]["density"] = -1.0; },
       "materials[0].density: must be a number from 1e-06 to 30 (g/cm3) (it is -1)"},
      {"density as text", [](Json& w, Volumes&) { w["materials"][0]["density"] = "1.0"; }, "materials[0].density"},
      {"unknown element",
       [](Json& w, Volumes&) {
         // Replaces the whole composition with one unknown symbol.
         w["materials"][0]["composition"] = {{"Xx", 1}};
       },
       "materials[0].composition.Xx: \"Xx\" is not the symbol of an element"},
      {"element in capitals", [](Json& w, Volumes&) { w["materials"][2]["composition"]["CA"] = 0.225; },
       "materials[2].composition.CA: \"CA\" is not the symbol of an element"},
      {"fractions short of 1", [](Json& w, Volumes&) { w["materials"][2]["composition"]["O"] = 0.365; },
       "materials[2].composition: the mass fractions sum to 0.93, not 1 (within 0.001)"},
      {"fractions past 1", [](Json& w, Volumes&) { w["materials"][3]["composition"]["N"] = 0.0035; },
       "materials[3].composition: the mass fractions sum to 1.003, not 1"},
      {"per cent for fractions",
       [](Json& w, Volumes&) {
         // Each fraction must be above 0 and at most 1, so per cent values fail on the first
         // member checked, N at 75.5. The message adds a hint about per cent.
         w["materials"][0]["composition"] = {{"N", 75.5}, {"O", 24.5}};
       },
       "materials[0].composition.N: must be a mass fraction above 0 and at most 1 (it is 75.5); the composition is "
       "given in fractions, not per cent"},
      {"negative fraction", [](Json& w, Volumes&) { w["materials"][0]["composition"]["Ar"] = -0.013; },
       "materials[0].composition.Ar: must be a mass fraction above 0"},
      {"empty composition", [](Json& w, Volumes&) { w["materials"][0]["composition"] = Json::object(); },
       "materials[0].composition: must be an object of element symbols"},
      {"scored as text", [](Json& w, Volumes&) { w["materials"][0]["scored"] = "yes"; },
       "materials[0].scored: must be true or false"},
      {"ID 0 scored", [](Json& w, Volumes&) { w["materials"][1]["scored"] = true; },
       "materials[1].scored: ID 0 cannot be scored"},
      {"IDs volume missing", [](Json& w, Volumes&) { w["ids"]["file"] = "none.bin.gz"; },
       "ids.file: none.bin.gz: cannot be opened"},
      {"IDs volume one byte short", [=](Json&, Volumes& v) { setIds(v, idBytes().substr(1)); },
       "ids.file: \"ids.bin.gz\" holds 23 bytes after gunzip, not the 24 of 4 x 3 x 2 voxels of 1 byte"},
      {"IDs volume one byte long", [=](Json&, Volumes& v) { setIds(v, idBytes() + '\0'); },
       "ids.file: \"ids.bin.gz\" holds more than 24 bytes after gunzip, not the 24 of 4 x 3 x 2 voxels of 1 byte"},
      {"IDs volume raw and short",
       [](Json& w, Volumes& v) {
         // A raw name is checked for its byte count directly. 24 - 4 = 20 bytes is short, with no
         // gunzip step in between.
         w["ids"]["file"] = "ids.raw";
         v["ids.raw"] = idBytes().substr(4);
       },
       "ids.file: \"ids.raw\" holds 20 bytes, not the 24 of 4 x 3 x 2 voxels of 1 byte"},
      {"IDs volume not gzip", [](Json&, Volumes& v) { v["ids.bin.gz"] = idBytes(); },
       "ids.file: \"ids.bin.gz\" is not a whole gzip file"},
      {"IDs volume cut short", [](Json&, Volumes& v) { v["ids.bin.gz"].resize(v["ids.bin.gz"].size() - 5); },
       "ids.file: \"ids.bin.gz\" is not a whole gzip file: the stream ends before its end mark"},
      {"IDs volume damaged", [](Json&, Volumes& v) { v["ids.bin.gz"][v["ids.bin.gz"].size() - 6] ^= 0x5a; },
       "ids.file: \"ids.bin.gz\" is not a whole gzip file"},
      {"IDs volume empty", [](Json&, Volumes& v) { v["ids.bin.gz"].clear(); },
       "ids.file: \"ids.bin.gz\" is not a whole gzip file: the file is empty"},
      {"ID without a material", [=](Json&, Volumes& v) { setIds(v, withId(at(2, 1, 1), 9)); },
       "ids.file: voxel (2, 1, 1) holds ID 9, which no material has (1 voxel holds it)"},
      {"density type", [](Json& w, Volumes&) { w["density"]["type"] = "float64"; },
       "density.type: must be \"float32\""},
      {"density volume short", [](Json&, Volumes& v) { v["density.raw"].pop_back(); },
       "density.file: \"density.raw\" holds 95 bytes, not the 96 of 4 x 3 x 2 voxels of 4 bytes"},
      {"density volume zero", setDensity(at(1, 0, 0), 0.0f),
       "density.file: voxel (1, 0, 0) holds 0, not a density from 1e-06 to 30 g/cm3"},
      {"density volume negative", setDensity(at(3, 2, 1), -1.0f), "density.file: voxel (3, 2, 1) holds -1"},
      {"density volume NaN", setDensity(at(0, 1, 0), NAN), "density.file: voxel (0, 1, 0) holds nan"},
      {"density volume infinite", setDensity(at(0, 0, 1), INFINITY), "density.file: voxel (0, 0, 1) holds inf"},
      {"label volume missing", [](Json& w, Volumes&) { w["organs"]["file"] = "none.raw"; },
       "organs.file: none.raw: cannot be opened"},
      {"label volume of 8 bits for 16", [](Json& w, Volumes&) { w["organs"]["bits"] = 8; },
       "organs.names.300: \"300\" is not a label: labels are whole numbers from 1 to 255 (8 bits)"},
      {"label volume of 8 bits, too long",
       [](Json& w, Volumes&) {
         // The label volume is still 16-bit, 48 bytes. Dropping name 300 lets the names pass the
         // 8-bit range, so the size check is reached and finds twice the 24 bytes.
         w["organs"]["bits"] = 8;
         w["organs"]["names"].erase("300");
       },
       "organs.file: \"labels.raw\" holds 48 bytes, not the 24 of 4 x 3 x 2 voxels of 1 byte"},
      {"label bits 12", [](Json& w, Volumes&) { w["organs"]["bits"] = 12; }, "organs.bits: must be 8 or 16"},
      {"label without a name", [](Json& w, Volumes&) { w["organs"]["names"].erase("300"); },
       "organs.file: voxel (2, 0, 0) holds label 300, which organs.names does not name (8 voxels hold it)"},
      {"organ named twice", [](Json& w, Volumes&) { w["organs"]["names"]["7"] = "Bone organ"; },
       "organs.names.7: the organ name \"Bone organ\" is given twice (also label 300)"},
      {"label with a leading zero", [](Json& w, Volumes&) { w["organs"]["names"]["07"] = "Other"; },
       "organs.names.07: \"07\" is not a label"},
      {"label 0", [](Json& w, Volumes&) { w["organs"]["names"]["0"] = "Nothing"; },
       "organs.names.0: \"0\" is not a label"},
      {"label in words", [](Json& w, Volumes&) { w["organs"]["names"]["liver"] = "Liver"; },
       "organs.names.liver: \"liver\" is not a label"},
      {"label 65536", [](Json& w, Volumes&) { w["organs"]["names"]["65536"] = "Far"; },
       "organs.names.65536: \"65536\" is not a label: labels are whole numbers from 1 to 65535 (16 bits)"},
      {"no names", [](Json& w, Volumes&) { w["organs"]["names"] = Json::object(); },
       "organs.names: must be an object of labels and organ names"},
      {"organ without voxels", [](Json& w, Volumes&) { w["organs"]["names"]["8"] = "Ghost"; },
       "organs.names.8: no voxel holds label 8 (\"Ghost\")"},
      {"scored material without voxels",
       [=](Json& w, Volumes& v) {
         // Without an organ volume the scored materials become the organs. Overwriting the only
         // ID-5 voxel (3, 0, 1), index 3 + 4 * 3 = 15, with 2 leaves Marker scored but with no
         // voxels.
         w.erase("organs");
         setIds(v, withId(at(3, 0, 1), 2));
       },
       "materials[0].scored: \"Marker\" is scored, but no voxel holds its ID 5"},
  };
  // Every case starts from a fresh good world and fresh volumes, so the edits never pile up. Each
  // error must name world.json at position 0.
  for (const Case& c : cases) {
    Json world = tinyWorld();
    Volumes volumes = tinyVolumes();
    c.change(world, volumes);
    // The lambda refers to the loop's world and volumes, which live until expectInputError
    // returns.
    expectInputError([&] { parseVoxelWorld("world.json", world.dump(), loaderOf(volumes)); }, "world.json", 0, c.reason,
                     c.name);
  }

  // What only the text can show.
  const std::string good = tinyWorld().dump();
  const Volumes volumes = tinyVolumes();
  // The inputs are: empty text, the good text without its final brace, duplicates at the top
  // level, in grid and inside a list element, and 1e999, a number too large for a double.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"", "not valid JSON: "},
      {good.substr(0, good.size() - 1), "not valid JSON: "},
      {"{\"voxel_world\": 1, \"voxel_world\": 1}", "voxel_world: the member is given twice"},
      {R"({"voxel_world": 1, "grid": {"axes": "LPS", "axes": "LPS"}})", "grid.axes: the member is given twice"},
      {R"({"voxel_world": 1, "materials": [{}, {"id": 1, "id": 1}]})", "materials[1].id: the member is given twice"},
      {"{\"voxel_world\": 1e999}", "not valid JSON: "},
  };
  // The path in each message runs down to the duplicated member, for example materials[1].id.
  for (const auto& [text, reason] : texts)
    expectInputError([&] { parseVoxelWorld("world.json", text, loaderOf(volumes)); }, "world.json", 0, reason, text);
}

TEST(VoxelWorld, RefusesVolumesThatCannotBeReadNamingThePath) {
  fixtures::TempDir dir;
  // The folder starts complete; removing labels.raw then breaks only the organ volume.
  writeWorld(dir.path(), tinyWorld(), tinyVolumes());
  std::filesystem::remove(dir / "labels.raw");
  const std::string description = (dir / "world.json").string();
  // The message names the volume by the path built from the description's folder, not by its bare
  // name.
  expectInputError([&] { readVoxelWorld(description); }, "world.json", 0,
                   "organs.file: " + (dir / "labels.raw").string() + ": cannot be opened");
  // A description that does not exist is refused as not openable.
  expectInputError([&] { readVoxelWorld((dir / "none.json").string()); }, "none.json", 0, "cannot be opened");

  // Which files are voxel worlds: the description's one member decides.
  EXPECT_TRUE(isVoxelWorldFile(description));
  EXPECT_FALSE(isVoxelWorldFile((dir / "none.json").string()));
  EXPECT_FALSE(isVoxelWorldFile((dir / "labels.raw").string()));
  EXPECT_FALSE(isVoxelWorldFile((dir / "density.raw").string()));
  EXPECT_FALSE(isVoxelWorldFile(std::string(VELTARO_SOURCE_DIR) + "/data/Chest-1.json"));
}

TEST(VoxelWorld, GunzipReadsConcatenatedStreamsAndStopsAtItsLimit) {
  // `cat a.gz b.gz` is one gzip file of both.
  const GunzipResult both = gunzipBytes(gzipBytes("first,") + gzipBytes("second"), 100);
  // An empty problem string means the input was accepted.
  EXPECT_EQ(both.problem, "");
  EXPECT_EQ(both.bytes, "first,second");
  // 64 MB of zeros packed into about 64 kB: no more than the limit is unpacked.
  const std::string zeros = gzipBytes(std::string(size_t{1} << 26, '\0'));
  // With a limit of 1000, output stops at exactly 1000 bytes and overflow is set. The capacity
  // check shows the buffer never grew toward the full 64 MB.
  const GunzipResult bomb = gunzipBytes(zeros, 1000);
  EXPECT_TRUE(bomb.overflow);
  EXPECT_EQ(bomb.bytes.size(), 1000u);
  EXPECT_LT(bomb.bytes.capacity(), 100000u);
}

// The shipped Case 5 world as the build stages it, against the figures of
// AAPM Report 195's Case 5: voxel counts per ID, the organs, the orientation.
TEST(VoxelWorld, TheCase5WorldHoldsTheReportsVoxels) {
  // The build stages this world in the work folder; the test cannot run without it.
  const std::string path = std::string(VELTARO_WORK_DIR) + "/worlds/TG195-Case5.json";
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not staged";
  const VoxelWorldDescription w = readVoxelWorld(path);
  // 500 * 320 * 260 = 41,600,000 voxels, inside the 2^31 limit.
  EXPECT_EQ((std::array<int, 3>{w.nx, w.ny, w.nz}), (std::array<int, 3>{500, 320, 260}));
  // Hashes the unpacked ID bytes, so any changed voxel or different ordering fails, whatever the
  // compressed file looks like.
  EXPECT_EQ(sha256OfBytes(std::string_view(reinterpret_cast<const char*>(w.ids.data()), w.ids.size())),
            "77b59f144b61f8b86dc50b7c1d5bee504eb89818d65fb83cf9bd04e7711add93");
  // Counts voxels per ID. A uint8_t ID indexes the 256 slots directly.
  std::array<uint64_t, 256> counts{};
  for (uint8_t id : w.ids) ++counts[id];
  EXPECT_EQ(counts[0], 18366512u);
  EXPECT_EQ(counts[3], 10193618u);
  EXPECT_EQ(counts[12], 1850u);
  EXPECT_EQ(counts[13], 11430u);
  EXPECT_EQ(counts[19], 1352146u);

  // The world has 20 materials. The organs below are 17 of them, labelled 3 to 19.
  ASSERT_EQ(w.materials.size(), 20u);
  const std::vector<std::string> organs = {
      "Soft tissue",     "Heart",           "Lung",     "Liver",   "Gallbladder",  "Spleen",
      "Stomach",         "Large Intestine", "Pancreas", "Adrenal", "Thyroid",      "Thymus",
      "Small Intestine", "Esophagus",       "Skin",     "Breast",  "Cortical Bone"};
  ASSERT_EQ(w.organs.size(), organs.size());
  for (size_t o = 0; o < organs.size(); ++o) {
    // Labels run consecutively from 3, so organ o has label o + 3.
    EXPECT_EQ(w.organs[o].label, static_cast<int>(o) + 3);
    EXPECT_EQ(w.organs[o].name, organs[o]);
  }
  // Two materials against the report's table (mass per cent and density).
  const Material& lung = w.materials[5].material;
  EXPECT_DOUBLE_EQ(lung.density, 0.26);
  ASSERT_EQ(lung.elements.size(), 9u);
  // Elements are sorted by atomic number, so oxygen (Z 8) follows three lighter ones.
  EXPECT_EQ(lung.elements[3].Z, 8);
  EXPECT_NEAR(lung.elements[3].massFraction, 0.749, 1e-12);
  const Material& thyroid = w.materials[13].material;
  // Iodine is the heaviest element, so it comes last after the sort by Z.
  EXPECT_EQ(thyroid.elements.back().Z, 53);
  EXPECT_NEAR(thyroid.elements.back().massFraction, 0.001, 1e-12);

  // The liver lies on the patient's right (x < 0 in the frame whose x points
  // left), the spleen on the left, the thyroid above the liver, the couch
  // behind the patient (y > 0).
  const auto meanPosition = [&w](int id) {
    std::array<double, 3> sum{};
    uint64_t n = 0;
    for (int k = 0; k < w.nz; ++k)
      for (int j = 0; j < w.ny; ++j)
        for (int i = 0; i < w.nx; ++i)
          if (w.ids[static_cast<size_t>(i) + static_cast<size_t>(w.nx) * (j + static_cast<size_t>(w.ny) * k)] == id) {
            const std::array<double, 3> at = voxelCentreMm(w, i, j, k);
            for (int a = 0; a < 3; ++a) sum[a] += at[a];
            ++n;
          }
    for (double& s : sum) s /= static_cast<double>(n);
    return sum;
  };
  // ID 6 is the liver (label 6, organs[3]). Its mean x must lie on the patient's right, below -20
  // mm.
  EXPECT_LT(meanPosition(6)[0], -20);
  EXPECT_GT(meanPosition(8)[0], 50);
  // ID 13 (thyroid) must sit more than 100 mm above ID 6 (liver).
  EXPECT_GT(meanPosition(13)[2], meanPosition(6)[2] + 100);
  EXPECT_GT(meanPosition(2)[1], 50);
  EXPECT_EQ(w.isocentreMm, (std::array<double, 3>{0, 0, 0}));
  // Centred on 0, voxel (0, 0, 0) is at -(n - 1) / 2 mm on each axis: -(499) / 2 = -249.5, -(319)
  // / 2 = -159.5, -(259) / 2 = -129.5. These match 1 mm voxels.
  EXPECT_EQ(voxelCentreMm(w, 0, 0, 0), (std::array<double, 3>{-249.5, -159.5, -129.5}));
  EXPECT_TRUE(w.airOutside);
}

// The generated Case 4.1 world: a PMMA disc 32 cm across in every slice, the
// four VOIs whole slices of it at z = 0, 1, 2 and 3 cm.
TEST(VoxelWorld, TheCase41WorldIsTheCylinderWithItsFourSlices) {
  const std::string path = std::string(VELTARO_WORK_DIR) + "/worlds/TG195-Case4.1.json";
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not generated";
  const VoxelWorldDescription w = readVoxelWorld(path);
  // Two materials, air and PMMA; the PMMA at index 1 is ID 1.
  ASSERT_EQ(w.materials.size(), 2u);
  EXPECT_EQ(w.materials[1].name, "PMMA");
  EXPECT_DOUBLE_EQ(w.materials[1].material.density, 1.19);
  // The grid must be at least 1000 mm long.
  EXPECT_GE(w.nz * w.voxelMm[2], 1000.0);
  ASSERT_EQ(w.organs.size(), 4u);
  // The VOIs are named voi1 to voi4.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(w.organs[v].name, "voi" + std::to_string(v + 1));

  // plane is one slice's voxel count, so v / plane is the slice index k.
  const size_t plane = static_cast<size_t>(w.nx) * w.ny;
  std::vector<uint64_t> discVoxels(w.nz, 0), labelled(5, 0);
  for (size_t v = 0; v < w.ids.size(); ++v) {
    const int k = static_cast<int>(v / plane);
    // The comparison adds 1 for each PMMA voxel.
    discVoxels[k] += w.ids[v] == 1;
    if (w.labels[v] == 0) continue;
    // ASSERT stops the test at the first VOI voxel outside the PMMA, so one bad volume does not
    // flood the output.
    ASSERT_EQ(w.ids[v], 1) << "a VOI voxel outside the PMMA";
    ++labelled[w.labels[v]];
    // VOI n spans z = n - 1.5 to n - 0.5 cm about the isocentre.
    const double z = voxelCentreMm(w, 0, 0, k)[2] - w.isocentreMm[2];
    // The slice centre must be 10 * (label - 1) mm from the isocentre: 0 mm for voi1 up to 30 mm
    // for voi4.
    EXPECT_DOUBLE_EQ(z, 10.0 * (w.labels[v] - 1)) << "voxel " << v;
  }
  // The disc: the same in every slice, its area that of the circle.
  for (int k = 1; k < w.nz; ++k) ASSERT_EQ(discVoxels[k], discVoxels[0]) << "slice " << k;
  // π * 160² ≈ 80,425 mm². The voxel area must match it within 0.1 %, about 80 mm².
  EXPECT_NEAR(discVoxels[0] * w.voxelMm[0] * w.voxelMm[1], M_PI * 160 * 160, 0.001 * M_PI * 160 * 160);
  // Each VOI holds exactly one slice's worth of disc voxels, so it covers the whole disc in one
  // slice.
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(labelled[v], discVoxels[0]) << "voi" << v;
  // The disc is centred on the axis: the grid's outermost rows and columns are air.
  for (int i = 0; i < w.nx; ++i) {
    EXPECT_EQ(w.ids[static_cast<size_t>(i)], 0);
    EXPECT_EQ(w.ids[static_cast<size_t>(i) * w.nx], 0);
  }
  // The voxels at (nx / 2, 1, 0) and (1, ny / 2, 0) are PMMA, so the disc reaches the second row
  // and the second column.
  EXPECT_EQ(w.ids[static_cast<size_t>(w.nx / 2) + static_cast<size_t>(w.nx) * 1], 1);
  EXPECT_EQ(w.ids[1 + static_cast<size_t>(w.nx) * (w.ny / 2)], 1);
  // The isocentre's x lies midway between the first and last voxel centres in x.
  EXPECT_EQ(w.isocentreMm[0], 0.5 * (voxelCentreMm(w, 0, 0, 0)[0] + voxelCentreMm(w, w.nx - 1, 0, 0)[0]));
}

// The generated CTDI worlds: a PMMA cylinder 15 cm long with its five
// measuring places, 1 cm discs 10 cm long centred on the beam plane, at the
// centre and 1 cm below the surface at 12 (anterior, -y), 3 (the phantom's
// left, +x), 6 and 9 o'clock.
TEST(VoxelWorld, TheCtdiWorldsHoldTheirFiveMeasuringPlaces) {
  struct Case {
    const char* file;
    // Radius of the cylinder: 80 mm for the head world, 160 mm for the body world.
    double radiusMm;
  };
  for (const Case c : {Case{"CTDI-Head-Voxels.json", 80}, Case{"CTDI-Body-Voxels.json", 160}}) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(VELTARO_WORK_DIR) + "/worlds/" + c.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not generated";
    const VoxelWorldDescription w = readVoxelWorld(path);
    // The cylinder is 150 mm long along z.
    EXPECT_DOUBLE_EQ(w.nz * w.voxelMm[2], 150.0);
    ASSERT_EQ(w.organs.size(), 5u);
    const char* names[] = {"centre", "12 o'clock", "3 o'clock", "6 o'clock", "9 o'clock"};
    // The outer measuring places sit 10 mm inside the surface: at 70 mm for the head world and 150
    // mm for the body world.
    const double offset = c.radiusMm - 10;
    // Expected x and y for each place, in label order: centre, 12 o'clock at -y, 3 at +x, 6 at +y,
    // 9 at -x.
    const double centres[5][2] = {{0, 0}, {0, -offset}, {offset, 0}, {0, offset}, {-offset, 0}};
    // These arrays are indexed by label, so slot 0 is unused. low and high start at ±1e9 so the
    // first voxel sets both.
    std::array<std::array<double, 3>, 6> sum{}, low{}, high{};
    std::array<int64_t, 6> count{};
    for (auto& l : low) l.fill(1e9);
    for (auto& h : high) h.fill(-1e9);
    for (int k = 0; k < w.nz; ++k)
      for (int j = 0; j < w.ny; ++j)
        for (int i = 0; i < w.nx; ++i) {
          const size_t v = static_cast<size_t>(i) + static_cast<size_t>(w.nx) * (j + static_cast<size_t>(w.ny) * k);
          const int label = w.labels[v];
          if (label == 0) continue;
          ASSERT_EQ(w.ids[v], 1) << "a measuring place outside the PMMA";
          const std::array<double, 3> at = voxelCentreMm(w, i, j, k);
          ++count[label];
          for (int a = 0; a < 3; ++a) {
            const double rel = at[a] - w.isocentreMm[a];
            sum[label][a] += rel;
            // The extents add half a voxel each way, so low and high track the outer faces of the
            // voxels, not their centres.
            low[label][a] = std::min(low[label][a], rel - 0.5 * w.voxelMm[a]);
            high[label][a] = std::max(high[label][a], rel + 0.5 * w.voxelMm[a]);
          }
        }
    for (int p = 1; p <= 5; ++p) {
      SCOPED_TRACE(names[p - 1]);
      EXPECT_EQ(w.organs[p - 1].name, names[p - 1]);
      ASSERT_GT(count[p], 0);
      // The mean centre of a place must hit its expected x and y within 1e-9 mm, which requires a
      // disc symmetric about that point.
      EXPECT_NEAR(sum[p][0] / count[p], centres[p - 1][0], 1e-9);
      EXPECT_NEAR(sum[p][1] / count[p], centres[p - 1][1], 1e-9);
      // The place runs from -50 to +50 mm in z: 10 cm long and centred on the beam plane.
      EXPECT_DOUBLE_EQ(low[p][2], -50.0);
      EXPECT_DOUBLE_EQ(high[p][2], 50.0);
      // A 1 cm disc in 1 mm voxels: its area within a few voxels of pi r^2.
      const double areaMm2 = static_cast<double>(count[p]) / 20 * w.voxelMm[0] * w.voxelMm[1];
      // A 1 cm disc has area π * 5² ≈ 78.5 mm². The tolerance of 4 mm² allows for the
      // stair-stepped edge of the voxels.
      EXPECT_NEAR(areaMm2, M_PI * 25, 4.0);
    }
  }
}
