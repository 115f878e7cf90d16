/*
 * Computes a material's interaction tables by writing its cross-section text and loading it back,
 * so every value takes the rounding of the file fields. It also passes each bin's energy
 * absorption through a field of the per-bin file. The several-material version computes each
 * distinct element's energy-transfer share per bin once, in parallel, then builds every material
 * from those shares in parallel.
 */
#include "material_tables.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "energy_transfer.h"
#include "fixed_format.h"
#include "interaction_data.h"
#include "thread_pool.h"

namespace {

// The value a file's field would hold.
float throughField(double value) {
  // Width 12 and four digits, as energyAbsorptionText writes the field.
  const std::string field = formatExponentField(value, 12, 4);
  return std::strtof(field.c_str(), nullptr);
}

// The energy absorption of bin `bin` from the elements' shares (as
// energyAbsorptionMassCoefficient sums them, in the same order).
template <class Share>
double absorptionFromShares(const Material& m, int bin, Share&& share) {
  const double e = binEnergy(bin);
  // Below 1 keV the mixture coefficient is taken whole, without the shares; with 0.5 keV bins only
  // bin 1 lands here.
  if (e < 1.0) return energyAbsorptionMassCoefficient(m, e);
  double sum = 0;
  // Summed in the material's element order, as energyAbsorptionMassCoefficient sums, so the double
  // comes out the same to the last bit.
  for (const ElementShare& element : m.elements) sum += element.massFraction * share(element.Z, bin);
  return sum;
}

}  // namespace

MaterialTables computeMaterialTables(const Material& material) {
  MaterialTables out;
  loadCrossSectionText(out.tables, "the computed tables of " + material.name, crossSectionText(material));
  for (int bin = 1; bin <= kSpectrumBins; ++bin)
    out.energyAbsorption[bin] = throughField(energyAbsorptionMassCoefficient(material, binEnergy(bin)));
  return out;
}

std::vector<MaterialTables> computeMaterialTables(const std::vector<Material>& materials, int threads) {
  // Every element's share per bin, once.
  std::vector<int> elements;
  for (const Material& m : materials)
    for (const ElementShare& e : m.elements) elements.push_back(e.Z);
  std::sort(elements.begin(), elements.end());
  // Sorted and without duplicates, so lower_bound in share finds each Z at its place.
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  std::vector<std::vector<double>> shares(elements.size(), std::vector<double>(kSpectrumBins + 1, 0.0));
  PoolSettings pool;
  pool.threads = threads;
  const int64_t perElement = kSpectrumBins;
  parallelFor(0, static_cast<int64_t>(elements.size()) * perElement, pool, [&](int64_t index, int) {
    // The flat index is element * kSpectrumBins + (bin - 1); each task writes only its own slot of
    // shares.
    const size_t element = static_cast<size_t>(index / perElement);
    const int bin = static_cast<int>(index % perElement) + 1;
    if (binEnergy(bin) >= 1.0) shares[element][static_cast<size_t>(bin)] = elementEnergyTransfer(elements[element], binEnergy(bin));
  });
  auto share = [&](int Z, int bin) {
    const size_t element = static_cast<size_t>(std::lower_bound(elements.begin(), elements.end(), Z) - elements.begin());
    return shares[element][static_cast<size_t>(bin)];
  };

  std::vector<MaterialTables> out(materials.size());
  parallelFor(0, static_cast<int64_t>(materials.size()), pool, [&](int64_t index, int) {
    const Material& m = materials[static_cast<size_t>(index)];
    MaterialTables& t = out[static_cast<size_t>(index)];
    loadCrossSectionText(t.tables, "the computed tables of " + m.name, crossSectionText(m));
    for (int bin = 1; bin <= kSpectrumBins; ++bin) t.energyAbsorption[bin] = throughField(absorptionFromShares(m, bin, share));
  });
  return out;
}
