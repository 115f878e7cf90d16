// The computed primary (`--primary quadrature`) against the fine reference
// computation (primary_reference.h), cell by cell and region by region: how
// far each value lies from the reference, how that compares with its stated
// error, and which part of the difference the fan rule makes (the reference
// on the computed primary's own fan nodes has only the fan rule in common
// with it).
//
// Usage: primary_error_bench [--phantom CODE | --description FILE] [--energy KEV]
//                            [--axial CM] [--factor F] [--spacing CM] [--threads T]
// Without options: the adult defaults (shipped data, 120 kV sample, beam
// 40 cm x 5 cm), the reference on 4 times the fan nodes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch_tally.h"
#include "default_run.h"
#include "electron_energy.h"
#include "fluence_table.h"
#include "phantom_description.h"
#include "primary_quadrature.h"
#include "primary_reference.h"
#include "regions.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<double> regionMeans(const RegionCells& regions, const std::vector<double>& plane) {
  std::vector<double> planes(kDoseCells, 0.0);
  std::copy(plane.begin(), plane.end(), planes.begin());
  const auto figures = regionFigures(regions, planes.data());
  std::vector<double> means;
  for (int r = 0; r < kRegionCount; ++r) means.push_back(figures[3 * r + 1]);
  return means;
}

// The command line.
struct BenchOptions {
  int code = 1, factor = 4, threads = 2;
  double energy = 0, axial = 0, spacing = 0.005;
  std::string description, dump;
};

// False (said on standard error) for an unknown option.
bool readOptions(int argc, char** argv, BenchOptions& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--phantom")
      o.code = std::atoi(value);
    else if (option == "--description")
      o.description = value;
    else if (option == "--energy")
      o.energy = std::atof(value);
    else if (option == "--axial")
      o.axial = std::atof(value);
    else if (option == "--factor")
      o.factor = std::atoi(value);
    else if (option == "--spacing")
      o.spacing = std::atof(value);
    else if (option == "--threads")
      o.threads = std::atoi(value);
    else if (option == "--dump")
      o.dump = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return false;
    }
  }
  return true;
}

// The adult defaults with the phantom and beam of the options.
std::unique_ptr<RunState> benchRun(const BenchOptions& o) {
  auto run = defaultRun();
  if (!o.description.empty()) {
    const PhantomDescription d = readPhantomDescription(o.description);
    loadCrossSectionFile(run->tables, describedPath(o.description, d.materials[0].tables));
    buildDescribedPhantom(run->phantom, d, o.description, run->conditions.lungDensity);
    if (d.airAround) {
      run->phantom.airAround = true;
      for (int bin = 1; bin <= kSpectrumBins; ++bin)
        run->phantom.airAttenuation[bin] =
            interactionData(run->tables, 0.5f * static_cast<float>(bin)).total * run->phantom.density[kTissueAir];
    }
  } else if (o.code != run->conditions.phantomCode) {
    run->conditions.phantomCode = o.code;
    loadPhantom(run->phantom, o.code, run->conditions.lungDensity, VELTARO_WORK_DIR);
  }
  if (o.energy > 0) applyBinWeights(run->conditions, binWeightsOfEnergy(o.energy));
  if (o.axial > 0) {
    run->conditions.beamWidthAxial = static_cast<float>(o.axial);
    deriveBeamGeometry(run->conditions);
  }
  return run;
}

// The computed primary, the reference on its fan nodes and the reference on
// `factor` times as many.
struct Computations {
  PrimaryQuadrature computed;
  std::vector<double> sameNodes, reference;
};

Computations compute(const RunState& run, const BenchOptions& o) {
  const ElectronEnergyTable electron = electronEnergyTable(run.tables);
  const auto all = [](int64_t n) { return n; };
  Computations c;
  auto start = std::chrono::steady_clock::now();
  c.computed = expectedPrimaryDose(run.conditions, run.tables, run.phantom, electron, all, o.threads, o.spacing);
  const double computedTime = seconds(start);
  std::printf("computed primary: %d fan nodes, %.2f s on %d threads\n", c.computed.fanNodes, computedTime, o.threads);
  PrimaryReferenceOptions options;
  options.fanNodes = c.computed.fanNodes;
  start = std::chrono::steady_clock::now();
  c.sameNodes = referencePrimaryDose(run.conditions, run.tables, run.phantom, electron, all, o.threads, options);
  std::printf("reference on the same fan nodes: %.1f s\n", seconds(start));
  options.fanNodes = o.factor * c.computed.fanNodes;
  start = std::chrono::steady_clock::now();
  c.reference = o.factor == 1
                    ? c.sameNodes
                    : referencePrimaryDose(run.conditions, run.tables, run.phantom, electron, all, o.threads, options);
  std::printf("reference on %d fan nodes: %.1f s\n", options.fanNodes, seconds(start));
  return c;
}

// value, half rule, slab estimate, reference on the same nodes, reference
// (doubles, 20 x 110 x 160 each), then the relative bound.
void dumpComputations(const Computations& c, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  for (const std::vector<double>* v :
       {&c.computed.value, &c.computed.halfRule, &c.computed.slabError, &c.sameNodes, &c.reference})
    std::fwrite(v->data(), sizeof(double), v->size(), out);
  std::fwrite(&c.computed.relativeError, sizeof(double), 1, out);
  std::fclose(out);
}

// The cells farthest outside their stated error for the rest (all but the
// fan rule).
void printWorstCells(const Computations& c, double peak) {
  const PrimaryQuadrature& computed = c.computed;
  std::vector<size_t> order;
  for (size_t i = 0; i < c.reference.size(); ++i)
    if (c.reference[i] > 0) order.push_back(i);
  auto ratio = [&](size_t i) {
    return std::fabs(computed.value[i] - c.sameNodes[i]) /
           std::max(computed.slabError[i] + computed.relativeError * computed.value[i], 1e-300);
  };
  std::partial_sort(order.begin(), order.begin() + std::min<size_t>(8, order.size()), order.end(),
                    [&](size_t a, size_t b) { return ratio(a) > ratio(b); });
  std::printf("worst cells for the rest (iz iy ia): value/peak, rest rel, slab estimate rel, relative bound\n");
  for (size_t n = 0; n < std::min<size_t>(8, order.size()); ++n) {
    const size_t i = order[n];
    std::printf("  %2zu %3zu %3zu  %.3e  %.2e  %.2e  %.2e\n", i / (kDoseDepth * kDoseLateral) + 1,
                i / kDoseLateral % kDoseDepth + 1, i % kDoseLateral + 1, c.reference[i] / peak,
                (computed.value[i] - c.sameNodes[i]) / c.sameNodes[i], computed.slabError[i] / c.sameNodes[i],
                computed.relativeError);
  }
}

void printSpread(const char* name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  std::printf("  %-36s mean %.2e  median %.2e  99%% %.2e  max %.2e\n", name, mean, v[v.size() / 2],
              v[v.size() * 99 / 100], v.back());
}

// Cell by cell: how many lie within their stated error, and the spread of
// the actual and stated errors over the cells above 1E-3 of the peak.
void reportCells(const Computations& c) {
  const PrimaryQuadrature& computed = c.computed;
  const std::vector<double>& reference = c.reference;
  double peak = 0;
  for (double v : reference) peak = std::max(peak, v);
  std::vector<double> total, fanPart, otherPart, stated, fanStated;
  int cells = 0, covered = 0;
  double worst = 0, worstRest = 0;
  int restCovered = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    if (!(reference[i] > 0) && !(computed.value[i] > 0)) continue;
    ++cells;
    const double rest = std::fabs(computed.value[i] - c.sameNodes[i]);
    const double restStated = computed.slabError[i] + computed.relativeError * computed.value[i];
    if (rest <= restStated) ++restCovered;
    worstRest = std::max(worstRest, rest / std::max(restStated, 1e-300));
    const double r = std::max(reference[i], 1e-300);
    const double error = std::fabs(computed.value[i] - reference[i]);
    if (error <= computed.error(i)) ++covered;
    worst = std::max(worst, error / std::max(computed.error(i), 1e-300));
    if (reference[i] < 1e-3 * peak) continue;
    total.push_back(error / r);
    otherPart.push_back(std::fabs(computed.value[i] - c.sameNodes[i]) / r);
    fanPart.push_back(std::fabs(c.sameNodes[i] - reference[i]) / r);
    stated.push_back(computed.error(i) / r);
    fanStated.push_back(computed.fanError[i] / r);
  }
  printWorstCells(c, peak);
  std::printf("cells with dose: %d; actual error within the stated error: %d (%.3f %%); worst actual / stated %.3f\n",
              cells, covered, 100.0 * covered / cells, worst);
  std::printf("the rest within the slab estimate and the relative bound (%.2e): %d (%.3f %%); worst %.3f\n",
              computed.relativeError, restCovered, 100.0 * restCovered / cells, worstRest);
  std::printf("relative to the reference, over the %zu cells above 1E-3 of the peak:\n", total.size());
  printSpread("actual error", total);
  printSpread("  of which the fan rule", fanPart);
  printSpread("  of which the rest", otherPart);
  printSpread("stated error", stated);
  printSpread("  of which the fan rule's estimate", fanStated);
}

// Region by region: the computed and reference means and the errors.
void reportRegions(const RunState& run, const Computations& c) {
  const RegionCells regions = regionCells(run.phantom);
  const auto computed = regionMeans(regions, c.computed.value), ref = regionMeans(regions, c.reference);
  std::vector<double> errors(c.computed.value.size());
  for (size_t i = 0; i < errors.size(); ++i) errors[i] = c.computed.error(i);
  const auto e = regionMeans(regions, errors);
  std::printf("%-12s %14s %14s %12s %12s\n", "region", "computed", "reference", "actual rel", "stated rel");
  for (int r = 0; r < kRegionCount; ++r)
    if (ref[r] > 0)
      std::printf("%-12s %14.8g %14.8g %12.2e %12.2e\n", std::string(kRegionNames[r]).c_str(), computed[r], ref[r],
                  std::fabs(computed[r] - ref[r]) / ref[r], e[r] / ref[r]);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  BenchOptions options;
  if (!readOptions(argc, argv, options)) return 1;
  const std::unique_ptr<RunState> run = benchRun(options);
  const std::string problem = primaryQuadratureProblem(run->conditions, run->phantom);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  const Computations c = compute(*run, options);
  if (!options.dump.empty()) dumpComputations(c, options.dump);
  reportCells(c);
  reportRegions(*run, c);
}
