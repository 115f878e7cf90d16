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

  // PMMA as C5H8O2 and dry air, both as AAPM Report 195 gives them for Case 4.
  const std::string json = R"({
  "voxel_world": 1,
  "name": "AAPM TG-195 Case 4.1: PMMA cylinder 32 cm in diameter, four 1 cm VOIs",
  "grid": {"size": [322, 322, 301], "voxel_mm": [1, 1, 10], "axes": "LPS"},
  "ids": {"file": "tg195-case4.1-ids.bin.gz"},
  "organs": {"file": "tg195-case4.1-voi.bin.gz", "bits": 8,
             "names": {"1": "voi1", "2": "voi2", "3": "voi3", "4": "voi4"}},
  "outside": "air",
  "materials": [
    {"id": 0, "name": "Air", "density": 0.001205,
     "composition": {"C": 0.000124, "N": 0.755268, "O": 0.231781, "Ar": 0.012827}},
    {"id": 1, "name": "PMMA", "density": 1.19,
     "composition": {"H": 0.080541, "C": 0.599846, "O": 0.319613}}
  ]
}
)";
  writeFile(folder / "TG195-Case4.1.json", json);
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
  } catch (const std::exception& error) {
    std::cerr << "voxel_worlds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
