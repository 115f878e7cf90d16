// A run on a described phantom: its loading (the described tables, every file
// digested) and the refusal of a box that holds a focus position.
#include "described_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "expect_input_error.h"
#include "source.h"
#include "test_fixtures.h"

namespace {

std::filesystem::path shipped(const std::string& name) {
  return std::filesystem::path(VELTARO_SOURCE_DIR) / "data" / name;
}

}  // namespace

TEST(DescribedRun, RunLoadsTheDescribedTablesAndDigestsEveryFile) {
  fixtures::TempDir dir;
  fixtures::writeInputSet(dir.path());
  std::filesystem::create_directory(dir / "phantoms");
  for (const char* name : {"CTDI-Head.json", "PMMA.dat", "AirMUtr.dat"})
    std::filesystem::copy_file(shipped(name), dir / "phantoms" / name);
  auto run = std::make_unique<RunState>();
  loadDescribedRun(*run, dir.str(), "phantoms/CTDI-Head.json");

  InteractionTables pmma;
  loadCrossSectionFile(pmma, shipped("PMMA.dat").string());
  loadAirTransferFile(pmma, shipped("AirMUtr.dat").string());
  EXPECT_EQ(run->tables.crossSectionRows, pmma.crossSectionRows);
  EXPECT_EQ(std::memcmp(run->tables.crossSection, pmma.crossSection, sizeof pmma.crossSection), 0);
  EXPECT_EQ(std::memcmp(run->tables.scattering, pmma.scattering, sizeof pmma.scattering), 0);
  EXPECT_EQ(std::memcmp(run->tables.airEnergyTransfer, pmma.airEnergyTransfer, sizeof pmma.airEnergyTransfer), 0);
  EXPECT_GT(run->tables.filterAttenuation[100], 0.0f) << "Mus.dat from the run's directory";
  EXPECT_EQ(run->phantom.nx(), 80);

  const std::vector<std::string> expected = {"phantoms/CTDI-Head.json", "phantoms/PMMA.dat", "phantoms/AirMUtr.dat",
                                             "Mus.dat", "joken.dat"};
  ASSERT_EQ(run->inputs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run->inputs[i].file, dir.str() + "/" + expected[i]);
    EXPECT_EQ(run->inputs[i].sha256.size(), 64u) << expected[i];
  }

  // A described table that is missing stops the load with its name.
  std::filesystem::remove(dir / "phantoms" / "PMMA.dat");
  expectInputError([&] { loadDescribedRun(*run, dir.str(), "phantoms/CTDI-Head.json"); }, "phantoms/PMMA.dat", 0,
                   "cannot be opened");
}

// The source starts a photon on the face y = -HD below the focus, or on the
// face x = +HW beside it: a focus within the box's width and depth breaks
// that, and is refused on exactly the source's own comparison.
TEST(DescribedRun, FocusPositionsMustLieOutsideTheBox) {
  const FocusPosition at45 = placeFocus(60.0f, 5);
  const FocusPosition at85 = placeFocus(60.0f, 9);
  struct Case {
    const char* name;
    float halfWidth, halfDepth;
    const char* problem;  // "" when accepted
  } cases[] = {
      {"chest", 16.0f, 11.0f, ""},
      {"square box just holding the 45 degree focus", at45.xs, std::nextafter(-at45.ys, 100.0f), "rotation part 5"},
      {"square box just below it", at45.xs, -at45.ys, ""},
      {"wide flat box beside the 85 degree focus", 100.0f, std::nextafter(-at85.ys, 100.0f), "rotation part 9"},
      {"wide flat box below it", 100.0f, -at85.ys, ""},
      {"100 cm box", 50.0f, 50.0f, "rotation part 4"},
  };
  for (const Case& c : cases) {
    auto p = std::make_unique<PhantomMap>();
    p->halfWidth = c.halfWidth;
    p->halfDepth = c.halfDepth;
    p->width = 2 * c.halfWidth;
    p->depth = 2 * c.halfDepth;
    const std::string problem = focusOutsideProblem(*p, 60.0f);
    if (*c.problem == 0)
      EXPECT_EQ(problem, "") << c.name;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}
