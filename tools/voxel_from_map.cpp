// Writes the phantom of a run directory (joken.dat's chest phantom, or a
// described phantom) as voxel worlds, so that a voxel run can be held to the
// map phantom's own run:
//
//   voxel_from_map DIRECTORY [DESCRIPTION.json] NAME
//
// writes into DIRECTORY NAME-ids.bin.gz (one material per map code: ICRU-44
// soft tissue at each code's density, as the map phantoms transport every
// code with the soft-tissue tables; outside the box vacuum, as the chest
// phantoms' photons start at the box), and two descriptions sharing it, whose
// organs are the map run's dose regions: NAME-boxes.json (centre, anterior,
// lateral: every mirror image of the folded region) and NAME-tissues.json
// (lung, soft_tissue: the voxels of those map codes within |z| < 5 cm).
// Voxels are 1 mm across (the dose grid's cells) and 1 or 2 mm along the
// axis, so that every region is a whole number of voxels.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cell_lookup.h"
#include "described_run.h"
#include "driver.h"
#include "gzip_bytes.h"
#include "materials.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

nlohmann::ordered_json composition(const Material& m) {
  static const char* symbols[] = {"", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al",
                                  "Si", "P", "S", "Cl", "Ar", "K", "Ca"};
  nlohmann::ordered_json c;
  double sum = 0;
  for (const ElementShare& e : m.elements) sum += e.massFraction;
  for (const ElementShare& e : m.elements) c[symbols[e.Z]] = e.massFraction / sum;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: voxel_from_map DIRECTORY [DESCRIPTION.json] NAME\n");
    return 1;
  }
  try {
    const std::string directory = argv[1];
    const std::string name = argv[argc - 1];
    auto run = std::make_unique<RunState>();
    if (argc == 4)
      loadDescribedRun(*run, directory, argv[2]);
    else
      loadRun(*run, directory);
    const PhantomMap& map = run->phantom;
    const double voxel = 0.1;  // cm across
    double along = 0.2;
    for (int s = 1; s <= 3; ++s) {
      const double t = map.slabs.edge[s] - map.slabs.edge[s - 1];
      if (std::fabs(t / 0.2 - std::round(t / 0.2)) > 1e-4) along = 0.1;
    }
    const int nx = static_cast<int>(std::lround(map.width / voxel));
    const int ny = static_cast<int>(std::lround(map.depth / voxel));
    const int nz = static_cast<int>(std::lround(map.length / along));
    std::string ids, boxes, tissues;
    ids.reserve(size_t(nx) * ny * nz);
    const double hw = map.halfWidth, hd = map.halfDepth;
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          const float X = static_cast<float>((i + 0.5) * voxel), Y = static_cast<float>((j + 0.5) * voxel);
          const float Z = static_cast<float>((k + 0.5) * along);
          const int code = map.tissue(findCell(map.columns, X), findCell(map.slabs, Z), findCell(map.rows, Y));
          const int tissue = code >= 1 && code <= 3 ? code : 3;
          ids += static_cast<char>(tissue);
          const double x = std::fabs(X - hw), y = std::fabs(Y - hd), z = std::fabs(Z - map.halfLength);
          char box = 0, kind = 0;
          if (z < 5.0 && tissue != 3) {
            if (x < 1.0 && y < 1.0) box = 1;
            if (x < 0.5 && y >= hd - 1.5 && y < hd - 0.5) box = 2;
            if (y < 0.5 && x >= hw - 1.5 && x < hw - 0.5) box = 3;
            kind = tissue == 2 ? 1 : 2;
          }
          boxes += box;
          tissues += kind;
        }
    const std::filesystem::path dir(directory);
    writeFile(dir / (name + "-ids.bin.gz"), gzipBytes(ids));
    writeFile(dir / (name + "-boxes.bin.gz"), gzipBytes(boxes));
    writeFile(dir / (name + "-tissues.bin.gz"), gzipBytes(tissues));
    const char* materialNames[] = {"", "soft tissue", "lung", "air"};
    for (const char* kind : {"boxes", "tissues"}) {
      nlohmann::ordered_json w;
      w["voxel_world"] = 1;
      w["name"] = name + " as voxels (" + kind + ")";
      w["grid"] = {{"size", {nx, ny, nz}}, {"voxel_mm", {10 * voxel, 10 * voxel, 10 * along}}, {"axes", "LPS"}};
      w["ids"] = {{"file", name + "-ids.bin.gz"}};
      w["outside"] = "vacuum";
      nlohmann::ordered_json materials = nlohmann::ordered_json::array();
      for (int c = 1; c <= 3; ++c) {
        bool present = ids.find(static_cast<char>(c)) != std::string::npos;
        if (!present) continue;
        materials.push_back({{"id", c},
                             {"name", materialNames[c]},
                             {"density", map.density[c]},
                             {"composition", composition(icruSoftTissue())}});
      }
      w["materials"] = materials;
      if (std::string(kind) == "boxes")
        w["organs"] = {{"file", name + "-boxes.bin.gz"},
                       {"bits", 8},
                       {"names", {{"1", "centre"}, {"2", "anterior"}, {"3", "lateral"}}}};
      else {
        nlohmann::ordered_json names;
        if (tissues.find('\1') != std::string::npos) names["1"] = "lung";
        names["2"] = "soft_tissue";
        w["organs"] = {{"file", name + "-tissues.bin.gz"}, {"bits", 8}, {"names", names}};
      }
      writeFile(dir / (name + "-" + kind + ".json"), w.dump(2) + "\n");
    }
    std::printf("%s: %d x %d x %d voxels of %g x %g x %g mm\n", name.c_str(), nx, ny, nz, 10 * voxel, 10 * voxel,
                10 * along);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "voxel_from_map: %s\n", error.what());
    return 1;
  }
  return 0;
}
