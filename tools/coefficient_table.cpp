// Prints the mass energy-absorption coefficients of dry air and water beside
// the published values they are held to: the first-principles computation, the
// shipped per-bin file, and xraylib's CS_Energy, which the tables no longer use.
//   build/tools/coefficient_table [data dir]     (default: data)
#include <cstdio>
#include <exception>
#include <string>

#include "energy_transfer.h"
#include "fixed_format.h"
#include "published_coefficients.h"
#include "shipped_file.h"
#include "xraylib_call.h"

namespace {

double xraylibEnergyAbsorption(const Material& m, double energy) {
  double sum = 0;
  for (const ElementShare& e : m.elements) sum += e.massFraction * xraylibCall("CS_Energy", CS_Energy, e.Z, energy);
  return sum;
}

double shippedBin(const std::string& path, double energy) {
  const ShippedFile file = readShippedFileAt(path);
  const int bin = static_cast<int>(energy * 2 + 0.5);
  return parseExponentField(file.lines.at(bin - 1).substr(9, 12));
}

void printTable(const char* title, const Material& m, const std::string& file, double PublishedCoefficient::*column) {
  std::printf("%s (published: Hubbell & Seltzer, NISTIR 5632, Table 4)\n", title);
  std::printf("| keV | published | computed | dev | %s | dev | xraylib CS_Energy | dev |\n", file.c_str());
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const PublishedCoefficient& p : kPublishedEnergyAbsorption) {
    const double published = p.*column;
    const double computed = energyAbsorptionMassCoefficient(m, p.energy);
    const double shipped = shippedBin(file, p.energy);
    const double library = xraylibEnergyAbsorption(m, p.energy);
    auto dev = [&](double v) { return 100.0 * (v / published - 1.0); };
    std::printf("| %g | %.4g | %.5g | %+.2f %% | %.4g | %+.2f %% | %.4g | %+.1f %% |\n", p.energy, published, computed,
                dev(computed), shipped, dev(shipped), library, dev(library));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "data";
  try {
    printTable("Dry air, mu_en/rho in cm^2/g", dryAir(), data + "/AirMUtr.dat", &PublishedCoefficient::air);
    printTable("Water, mu_en/rho in cm^2/g", water(), data + "/WaterMUen.dat", &PublishedCoefficient::water);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "coefficient_table: %s\n", e.what());
    return 1;
  }
  return 0;
}
