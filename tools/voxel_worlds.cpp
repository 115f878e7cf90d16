// Writes the voxel worlds that are made rather than shipped, into the folder
// given (the build puts them in work/worlds/):
//
//   voxel_worlds OUTDIR
//
// TG195-Case4.1.json: a PMMA cylinder 32 cm across along the rotation axis,
// 301 cm long, in 1 mm x 1 mm x 10 mm voxels (322 x 322 x 301, a ring of air
// voxels around the disc), with the four 1 cm slices at z = 0, 1, 2, 3 cm as
// the organs "voi1" to "voi4". The slices of the grid are those of the VOIs:
// slice 150 spans z = -0.5 to 0.5 cm about the isocentre, the grid's centre.
// CTDI-Head-Voxels.json, CTDI-Body-Voxels.json: the CTDI dosimetry phantoms,
// PMMA cylinders 16 and 32 cm across and 15 cm long, in 1 mm x 1 mm x 5 mm
// voxels, with their five measuring places as organs: 1 cm discs 10 cm long
// (a pencil chamber's length, centred on the beam plane) at the centre and
// 1 cm below the surface at 12, 3, 6 and 9 o'clock, seen from the foot of the
// couch with the phantom lying as a patient would: 12 o'clock anterior,
// 3 o'clock on the phantom's left (+x in LPS), 6 posterior, 9 on its right.
// The holes hold PMMA rods, so the places are PMMA, as in the map descriptions.
// The same program always writes the same bytes.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gzip_bytes.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The two materials of the generated worlds: PMMA as C5H8O2 and dry air, both
// as AAPM Report 195 gives them for its Case 4.
constexpr const char* kAirAndPmma = R"(  "materials": [
    {"id": 0, "name": "Air", "density": 0.001205,
     "composition": {"C": 0.000124, "N": 0.755268, "O": 0.231781, "Ar": 0.012827}},
    {"id": 1, "name": "PMMA", "density": 1.19,
     "composition": {"H": 0.080541, "C": 0.599846, "O": 0.319613}}
  ]
)";

void writeCase41(const std::filesystem::path& folder) {
  constexpr int kSide = 322;    // 1 mm voxels across, the disc and one voxel of air each side
  constexpr int kSlices = 301;  // 10 mm slices along the axis: 301 cm
  constexpr int kCentreSlice = kSlices / 2;
  constexpr double kRadiusMm = 160.0;
  constexpr int kVois = 4;
  const size_t plane = static_cast<size_t>(kSide) * kSide;

  // One slice's disc: PMMA (ID 1) where the voxel's centre lies within the
  // radius, air (ID 0) elsewhere; the grid's centre is a corner between voxels.
  std::string disc(plane, '\0');
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const double x = i + 0.5 - 0.5 * kSide, y = j + 0.5 - 0.5 * kSide;
      if (x * x + y * y <= kRadiusMm * kRadiusMm) disc[static_cast<size_t>(j) * kSide + i] = 1;
    }
  std::string ids, labels;
  ids.reserve(plane * kSlices);
  labels.reserve(plane * kSlices);
  for (int k = 0; k < kSlices; ++k) {
    ids += disc;
    const int voi = k - kCentreSlice + 1;  // 1 at the beam plane, 2..4 towards +z
    if (voi >= 1 && voi <= kVois)
      for (char inside : disc) labels += static_cast<char>(inside ? voi : 0);
    else
      labels.append(plane, '\0');
  }
  writeFile(folder / "tg195-case4.1-ids.bin.gz", gzipBytes(ids));
  writeFile(folder / "tg195-case4.1-voi.bin.gz", gzipBytes(labels));

  const std::string json = R"({
  "voxel_world": 1,
  "name": "AAPM TG-195 Case 4.1: PMMA cylinder 32 cm in diameter, four 1 cm VOIs",
  "grid": {"size": [322, 322, 301], "voxel_mm": [1, 1, 10], "axes": "LPS"},
  "ids": {"file": "tg195-case4.1-ids.bin.gz"},
  "organs": {"file": "tg195-case4.1-voi.bin.gz", "bits": 8,
             "names": {"1": "voi1", "2": "voi2", "3": "voi3", "4": "voi4"}},
  "outside": "air",
)" + std::string(kAirAndPmma) + "}\n";
  writeFile(folder / "TG195-Case4.1.json", json);
}

void writeCtdi(const std::filesystem::path& folder, const std::string& stem, const std::string& kind,
               int diameterMm) {
  const int side = diameterMm + 2;  // 1 mm voxels, one of air each side
  constexpr int kSlices = 30;       // 5 mm slices: 15 cm
  constexpr int kChamberSlices = 20;
  constexpr double kHoleRadiusMm = 5.0, kHoleDepthMm = 10.0;
  const double radius = 0.5 * diameterMm, offset = radius - kHoleDepthMm;
  // Centres of the places, in mm from the axis (x to the left, y to the back).
  const double places[5][2] = {{0, 0}, {0, -offset}, {offset, 0}, {0, offset}, {-offset, 0}};
  const size_t plane = static_cast<size_t>(side) * side;

  std::string disc(plane, '\0'), holes(plane, '\0');
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = i + 0.5 - 0.5 * side, y = j + 0.5 - 0.5 * side;
      const size_t at = static_cast<size_t>(j) * side + i;
      if (x * x + y * y <= radius * radius) disc[at] = 1;
      for (int p = 0; p < 5; ++p) {
        const double dx = x - places[p][0], dy = y - places[p][1];
        if (dx * dx + dy * dy <= kHoleRadiusMm * kHoleRadiusMm) holes[at] = static_cast<char>(p + 1);
      }
    }
  std::string ids, labels;
  const int firstChamberSlice = (kSlices - kChamberSlices) / 2;
  for (int k = 0; k < kSlices; ++k) {
    ids += disc;
    if (k >= firstChamberSlice && k < firstChamberSlice + kChamberSlices)
      labels += holes;
    else
      labels.append(plane, '\0');
  }
  writeFile(folder / (stem + "-ids.bin.gz"), gzipBytes(ids));
  writeFile(folder / (stem + "-holes.bin.gz"), gzipBytes(labels));

  const std::string size = std::to_string(side);
  const std::string json = R"({
  "voxel_world": 1,
  "name": "CTDI )" + kind + R"( phantom, PMMA, )" + std::to_string(diameterMm / 10) +
                           R"( cm diameter, 15 cm long, five 10 cm measuring places",
  "grid": {"size": [)" + size + ", " + size + R"(, 30], "voxel_mm": [1, 1, 5], "axes": "LPS"},
  "ids": {"file": ")" + stem + R"(-ids.bin.gz"},
  "organs": {"file": ")" + stem + R"(-holes.bin.gz", "bits": 8,
             "names": {"1": "centre", "2": "12 o'clock", "3": "3 o'clock", "4": "6 o'clock", "5": "9 o'clock"}},
  "outside": "air",
)" + kAirAndPmma + "}\n";
  writeFile(folder / (stem == "ctdi-head" ? "CTDI-Head-Voxels.json" : "CTDI-Body-Voxels.json"), json);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: voxel_worlds OUTDIR\n";
    return 1;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    writeCase41(argv[1]);
    writeCtdi(argv[1], "ctdi-head", "head", 160);
    writeCtdi(argv[1], "ctdi-body", "body", 320);
  } catch (const std::exception& error) {
    std::cerr << "voxel_worlds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
