// The computed primary and its stated error against the fine reference
// computation. Everything here is deterministic: no sampling, so a bound that
// holds holds on every run.
#include "primary_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch_tally.h"
#include "fluence_table.h"
#include "interactions.h"
#include "phantom_description.h"
#include "primary_quadrature.h"
#include "regions.h"
#include "synthetic_run.h"

namespace {

constexpr size_t kColumns = size_t{kDoseDepth} * kDoseLateral;

int64_t allHistories(int64_t n) { return n; }

std::unique_ptr<RunState> adultRun() {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, 1.0e6f);
  return run;
}

void setAxialWidth(RunState& run, float cm) {
  run.conditions.beamWidthAxial = cm;
  deriveBeamGeometry(run.conditions);
}

// The 1-year-old's chest map as shipped (the synthetic tables still).
void useChildChest(RunState& run) {
  run.conditions.phantomCode = 4;
  loadPhantom(run.phantom, 4, run.conditions.lungDensity, VELTARO_SOURCE_DIR "/data");
}

// The shipped 32 cm PMMA cylinder description (100 cm long), standing in its
// air; the air has the tissue tables' composition, as described phantoms have.
void usePmmaCylinder(RunState& run) {
  const std::string path = VELTARO_SOURCE_DIR "/data/PMMA-Cylinder-32cm.json";
  const PhantomDescription d = readPhantomDescription(path);
  buildDescribedPhantom(run.phantom, d, path, run.conditions.lungDensity);
  ASSERT_TRUE(d.airAround);
  run.phantom.airAround = true;
  for (int bin = 1; bin <= kSpectrumBins; ++bin)
    run.phantom.airAttenuation[bin] =
        interactionData(run.tables, 0.5f * static_cast<float>(bin)).total * run.phantom.density[kTissueAir];
}

// Every column of the centre, anterior and lateral regions, and one column
// in seven of the rest (scattered, not a lattice).
std::vector<char> regionAndSampleColumns(const RegionCells& regions) {
  std::vector<char> columns(kColumns, 0);
  for (size_t i = 0; i < kColumns; ++i) columns[i] = (i % kDoseLateral + 3 * (i / kDoseLateral)) % 7 == 0;
  for (int r : {0, 1, 2})
    for (const RegionCell& c : regions.cells[static_cast<size_t>(r)])
      columns[static_cast<size_t>(c.iy - 1) * kDoseLateral + static_cast<size_t>(c.ia - 1)] = 1;
  return columns;
}

std::array<double, kRegionCount> regionMeans(const RegionCells& regions, const std::vector<double>& plane) {
  std::vector<double> planes(kDoseCells, 0.0);
  std::copy(plane.begin(), plane.end(), planes.begin());
  const auto figures = regionFigures(regions, planes.data());
  std::array<double, kRegionCount> means{};
  for (int r = 0; r < kRegionCount; ++r) means[static_cast<size_t>(r)] = figures[3 * r + 1];
  return means;
}

struct Comparison {
  int cells = 0;       // cells with a computed or reference value
  int outside = 0;     // cells whose difference exceeds the stated error
  double worst = 0;    // largest difference / stated error
  double largest = 0;  // largest relative difference, cells above 1E-3 of the peak
};

// Cell by cell over the computed columns: the difference from the reference
// against `stated(i)`.
template <class Stated>
Comparison compareCells(const PrimaryQuadrature& computed, const std::vector<double>& reference,
                        const std::vector<char>& columns, Stated&& stated) {
  Comparison c;
  double peak = 0;
  for (double v : reference) peak = std::max(peak, v);
  for (size_t i = 0; i < reference.size(); ++i) {
    if (!columns.empty() && !columns[i % kColumns]) continue;
    if (!(reference[i] > 0) && !(computed.value[i] > 0)) continue;
    ++c.cells;
    const double difference = std::fabs(computed.value[i] - reference[i]);
    if (difference > stated(i)) ++c.outside;
    c.worst = std::max(c.worst, difference / std::max(stated(i), 1e-300));
    if (reference[i] > 1e-3 * peak) c.largest = std::max(c.largest, difference / reference[i]);
  }
  return c;
}

// The reference computation has converged: more Gauss points over the cone
// angle and closer mass-thickness nodes change no value by 1E-9 of itself,
// so its own error is far below the differences it is used to judge (1E-6 and
// up). On a wide cone (10 cm at the axis) and the softest beam of the tests.
TEST(PrimaryReference, HasConverged) {
  auto run = adultRun();
  setAxialWidth(*run, 10.0f);
  applyBinWeights(run->conditions, binWeightsOfEnergy(30.0));
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  PrimaryReferenceOptions coarse;
  coarse.fanNodes = 600;
  coarse.columns = regionAndSampleColumns(regions);
  coarse.conePoints = 4;
  PrimaryReferenceOptions fine = coarse;
  fine.conePoints = 8;
  fine.massRefinement = 4;
  const auto a = referencePrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, coarse);
  const auto b = referencePrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, fine);
  double peak = 0, largest = 0;
  int cells = 0;
  for (double v : b) peak = std::max(peak, v);
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i] > 1e-6 * peak) largest = std::max(largest, std::fabs(a[i] - b[i]) / b[i]), ++cells;
  std::printf("reference: %d cells, largest relative change %.2e\n", cells, largest);
  EXPECT_GT(cells, 5000);
  EXPECT_LT(largest, 1e-9);
}

// The cases of the comparisons: phantoms, beams and collimations.
struct Case {
  const char* name;
  void (*prepare)(RunState&);
};

const Case kCases[] = {
    {"AdultSpectrum5cm", [](RunState&) {}},
    {"AdultSpectrum1cm", [](RunState& r) { setAxialWidth(r, 1.0f); }},
    {"AdultSingleEnergy10cm",
     [](RunState& r) {
       setAxialWidth(r, 10.0f);
       applyBinWeights(r.conditions, binWeightsOfEnergy(60.0));
     }},
    {"ChildSpectrum5cm", [](RunState& r) { useChildChest(r); }},
    {"PmmaCylinderInAir8cm",
     [](RunState& r) {
       usePmmaCylinder(r);
       setAxialWidth(r, 8.0f);
     }},
};

class PrimaryStatedError : public testing::TestWithParam<Case> {};

// Everything but the fan rule: the reference on the computed primary's own
// fan nodes differs from it only by the Hermite interpolation, the cone
// series and the slab assignment, which the slab estimate and the relative
// bound must cover in every cell (on coarse fan nodes: the terms do not
// depend on their number).
TEST_P(PrimaryStatedError, CoversTheInterpolationSeriesAndSlabsInEveryCell) {
  auto run = adultRun();
  GetParam().prepare(*run);
  ASSERT_EQ(primaryQuadratureProblem(run->conditions, run->phantom), "");
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const PrimaryQuadrature computed =
      expectedPrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, 0.05);
  PrimaryReferenceOptions options;
  options.fanNodes = computed.fanNodes;
  const auto reference =
      referencePrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, options);
  const Comparison c = compareCells(computed, reference, {}, [&](size_t i) {
    return computed.slabError[i] + computed.relativeError * computed.value[i];
  });
  std::printf(
      "%d cells, %d outside, worst difference / stated %.3f, largest relative difference %.2e, "
      "relative bound %.2e\n",
      c.cells, c.outside, c.worst, c.largest, computed.relativeError);
  EXPECT_GT(c.cells, 5000);
  EXPECT_EQ(c.outside, 0);

  const RegionCells regions = regionCells(run->phantom);
  std::vector<double> errors(computed.value.size());
  for (size_t i = 0; i < errors.size(); ++i)
    errors[i] = computed.slabError[i] + computed.relativeError * computed.value[i];
  const auto value = regionMeans(regions, computed.value), exact = regionMeans(regions, reference),
             stated = regionMeans(regions, errors);
  for (size_t k = 0; k < kRegionCount; ++k)
    if (exact[k] > 0) {
      EXPECT_LE(std::fabs(value[k] - exact[k]), stated[k]) << kRegionNames[k];
    }
}

// The whole stated error against the reference on four times the fan nodes,
// with fan nodes four times coarser than a run's (the fan rule's errors are
// then some 10 times larger, and the reference affordable): almost every
// cell (all but 0.3 %, none by 4 times) and every region whose columns were
// all computed lies within it. A cell's own change from every second node
// falls short of its actual error in a quarter of the cells here; the stated
// error in up to 0.2 % of the sampled columns (which take in the centre
// region, where the fan rule's errors of the nine focus positions add up),
// by up to 3 times. On a run's own fan nodes it falls short far more rarely.
TEST_P(PrimaryStatedError, CoversTheDifferenceFromAFinerComputation) {
  auto run = adultRun();
  GetParam().prepare(*run);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const RegionCells regions = regionCells(run->phantom);
  const PrimaryQuadrature computed =
      expectedPrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, 0.02);
  PrimaryReferenceOptions options;
  options.fanNodes = 4 * computed.fanNodes;
  options.columns = regionAndSampleColumns(regions);
  const auto reference =
      referencePrimaryDose(run->conditions, run->tables, run->phantom, electron, allHistories, 2, options);
  const Comparison c = compareCells(computed, reference, options.columns, [&](size_t i) { return computed.error(i); });
  std::printf("%d cells, %d outside, worst difference / stated %.3f, largest relative difference %.2e\n", c.cells,
              c.outside, c.worst, c.largest);
  EXPECT_GT(c.cells, 2000);
  EXPECT_LE(c.outside, c.cells / 300);
  EXPECT_LT(c.worst, 4.0);

  std::vector<double> errors(computed.value.size());
  for (size_t i = 0; i < errors.size(); ++i) errors[i] = computed.error(i);
  const auto value = regionMeans(regions, computed.value), exact = regionMeans(regions, reference),
             stated = regionMeans(regions, errors);
  for (int r : {0, 1, 2, 3}) {
    const size_t k = static_cast<size_t>(r);
    std::printf("  %-10s difference %.2e, stated %.2e (relative)\n", std::string(kRegionNames[k]).c_str(),
                std::fabs(value[k] - exact[k]) / exact[k], stated[k] / exact[k]);
    EXPECT_LE(std::fabs(value[k] - exact[k]), stated[k]) << kRegionNames[k];
  }
}

INSTANTIATE_TEST_SUITE_P(PrimaryStatedError, PrimaryStatedError, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
