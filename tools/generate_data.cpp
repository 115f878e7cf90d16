// Writes the engine's reference data files and phantom maps into <data dir> and
// the sample spectrum files into <samples dir>.
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "interaction_data.h"
#include "phantom_maps.h"
#include "xray_tube.h"

namespace {

void writeFile(const std::string& directory, const std::string& name, const std::string& text) {
  const std::string path = directory + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_data <data dir> <samples dir>\n");
    return 2;
  }
  try {
    const std::string data = argv[1], samples = argv[2];
    writeFile(data, "ICRUSoft.dat", icruSoftText());
    writeFile(data, "AirMUtr.dat", airEnergyTransferText());
    writeFile(data, "Mus.dat", filterAttenuationText());
    for (const MaterialFiles& files : describedMaterials()) {
      writeFile(data, files.crossSectionFile, crossSectionText(files.material));
      if (files.energyAbsorptionFile) writeFile(data, files.energyAbsorptionFile, energyAbsorptionText(files.material));
    }
    for (const PhantomModel& model : phantomModels()) {
      writeFile(data, model.fileName, phantomMapText(model));
    }
    for (double kV : {80.0, 100.0, 120.0, 140.0}) {
      const TubeSettings tube{kV};
      writeFile(samples, spectrumFileName(tube), spectrumFileText(tube));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
