// The parallel mode's walks through the phantom, pinned to the bit: the
// flights of both estimators, the computed primary's ray trace (and the
// finer reference computation on the same rays) and the in-air reference,
// each on a chest phantom and on a phantom standing in air. The tests that
// compare thread and process counts cannot see a change of a walk's
// arithmetic, which moves every count alike; these values do. They were
// taken from the engine as it stands; when a change of arithmetic is
// deliberate, take the new values and say why in the change's description.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "air_reference.h"
#include "dose_grid.h"
#include "electron_energy.h"
#include "interactions.h"
#include "phantom_description.h"
#include "philox_stream.h"
#include "primary_quadrature.h"
#include "primary_reference.h"
#include "run_plan.h"
#include "simulation.h"
#include "source.h"
#include "synthetic_run.h"

namespace {

uint64_t fnv1a(const void* data, size_t bytes, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

uint64_t fnv1a(const std::vector<double>& v, uint64_t h = 0xcbf29ce484222325ull) {
  return fnv1a(v.data(), v.size() * sizeof(double), h);
}

enum class World { Chest, CylinderInAir };

std::unique_ptr<RunState> runIn(World world) {
  auto run = std::make_unique<RunState>();
  synthetic::fillRun(*run, 20000.0f);
  if (world == World::CylinderInAir) {
    // The shipped 32 cm PMMA cylinder (100 cm long) in its air, the air of
    // the tissue tables' composition as described phantoms have it.
    const std::string path = VELTARO_SOURCE_DIR "/data/PMMA-Cylinder-32cm.json";
    const PhantomDescription d = readPhantomDescription(path);
    buildDescribedPhantom(run->phantom, d, path, run->conditions.lungDensity);
    run->phantom.airAround = true;
    for (int bin = 1; bin <= kSpectrumBins; ++bin)
      run->phantom.airAttenuation[bin] =
          interactionData(run->tables, 0.5f * static_cast<float>(bin)).total * run->phantom.density[kTissueAir];
  }
  return run;
}

enum class Flights { Analog, TrackLength, ScatteredOnly };

// Every stratum of the run, each from its own stream as the parallel mode
// draws them: the dose grid, the in-air tally and the streams' ends.
uint64_t flightsPrint(World world, Flights flights) {
  auto run = runIn(world);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  auto dose = std::make_unique<DoseGrid>();
  AirReference air;
  AttenuationCache cache(run->tables, run->phantom);
  uint64_t h = 0xcbf29ce484222325ull;
  forEachUnit(run->conditions, [&](int part, int bin, int64_t n) {
    const FocusPosition focus = placeFocus(run->conditions.focusDistance, part);
    PhiloxStream stream = philoxStream(31, part, bin, 0);
    if (flights == Flights::Analog)
      runHistories(run->conditions, run->tables, run->phantom, cache, focus, bin, n, stream, *dose, air);
    else
      runTrackLengthHistories(run->conditions, run->tables, run->phantom, electron, cache, focus, bin, n, stream, *dose,
                              air, flights == Flights::TrackLength);
    h = fnv1a(&stream.counter, sizeof stream.counter, h);
    h = fnv1a(&stream.used, sizeof stream.used, h);
  });
  h = fnv1a(dose.get(), sizeof(DoseGrid), h);
  return fnv1a(&air.kerma, sizeof air.kerma, h);
}

const auto kAllHistories = [](int64_t n) { return n; };

// The computed primary on fan nodes ten times the run's spacing, every term.
uint64_t primaryPrint(World world, BeamField field) {
  auto run = runIn(world);
  run->conditions.field = field;
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  const PrimaryQuadrature q =
      expectedPrimaryDose(run->conditions, run->tables, run->phantom, electron, kAllHistories, 1, 0.05);
  uint64_t h = fnv1a(q.value);
  h = fnv1a(q.halfRule, h);
  h = fnv1a(q.fanError, h);
  h = fnv1a(q.slabError, h);
  h = fnv1a(&q.relativeError, sizeof q.relativeError, h);
  return fnv1a(&q.fanNodes, sizeof q.fanNodes, h);
}

// The fine reference on few fan nodes, one dose column in eleven.
uint64_t referencePrint(World world) {
  auto run = runIn(world);
  const ElectronEnergyTable electron = electronEnergyTable(run->tables);
  PrimaryReferenceOptions options;
  options.fanNodes = 400;
  options.columns.assign(static_cast<size_t>(kDoseDepth) * kDoseLateral, 0);
  for (size_t i = 0; i < options.columns.size(); i += 11) options.columns[i] = 1;
  return fnv1a(referencePrimaryDose(run->conditions, run->tables, run->phantom, electron, kAllHistories, 1, options));
}

uint64_t airPrint(World world, BeamField field) {
  auto run = runIn(world);
  run->conditions.field = field;
  const AirQuadrature a = expectedAirReference(run->conditions, run->tables, &run->phantom);
  uint64_t h = fnv1a(&a.value, sizeof a.value);
  h = fnv1a(&a.relativeError, sizeof a.relativeError, h);
  return fnv1a(&a.nodes, sizeof a.nodes, h);
}

TEST(ParallelWalks, PinnedResults) {
  struct Case {
    const char* name;
    std::function<uint64_t()> print;
    uint64_t pinned;
  } cases[] = {
      {"analog flights, chest", [] { return flightsPrint(World::Chest, Flights::Analog); }, 0x6b93eff0fa98b21cull},
      {"track-length flights, chest", [] { return flightsPrint(World::Chest, Flights::TrackLength); },
       0x5c4ac74b833cf7ebull},
      {"scattered flights only, chest", [] { return flightsPrint(World::Chest, Flights::ScatteredOnly); },
       0xeeaa4ecb6e4f96f9ull},
      {"track-length flights, cylinder in air", [] { return flightsPrint(World::CylinderInAir, Flights::TrackLength); },
       0x9afb4d4c6b90e425ull},
      {"computed primary, chest, arc", [] { return primaryPrint(World::Chest, BeamField::Arc); },
       0xf990a9a1c8305797ull},
      {"computed primary, chest, rectangle", [] { return primaryPrint(World::Chest, BeamField::Rectangle); },
       0xb916c19a595837e0ull},
      {"computed primary, cylinder in air", [] { return primaryPrint(World::CylinderInAir, BeamField::Arc); },
       0x800d9b9419b079eeull},
      {"primary reference, chest", [] { return referencePrint(World::Chest); }, 0x5fa4704a15809c97ull},
      {"primary reference, cylinder in air", [] { return referencePrint(World::CylinderInAir); },
       0x96e03fb233d6f9cbull},
      {"in-air reference, cylinder in air, arc", [] { return airPrint(World::CylinderInAir, BeamField::Arc); },
       0xea74714dbbf6ce14ull},
      {"in-air reference, cylinder in air, rectangle",
       [] { return airPrint(World::CylinderInAir, BeamField::Rectangle); }, 0x8ce8d0f4cf4dfd0full},
  };
  for (const Case& c : cases) {
    const uint64_t print = c.print();
    std::printf("%-46s 0x%016llxull\n", c.name, static_cast<unsigned long long>(print));
    EXPECT_EQ(print, c.pinned) << c.name << std::hex << ": 0x" << print;
  }
}

}  // namespace
