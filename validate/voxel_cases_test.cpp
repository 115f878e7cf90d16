// The voxel reference cases through the tool: the figures of a short run
// against the published means (AAPM Report 195, the mean of its four codes,
// shipped beside the tool), and the refusals of a request.
#include "voxel_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "test_fixtures.h"

namespace {

// Rows "name,ev,sd" of the tool's CSV after its header.
std::map<std::string, std::pair<double, double>> figures(const std::string& csv, std::string& header) {
  std::map<std::string, std::pair<double, double>> rows;
  std::istringstream in(csv);
  std::getline(in, header);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find(','), b = line.find(',', a + 1);
    rows[line.substr(0, a)] = {std::stod(line.substr(a + 1, b - a - 1)), std::stod(line.substr(b + 1))};
  }
  return rows;
}

// The published means of `csv` for rows whose `key` column is `value`: the
// first column to the "mean" column.
std::map<std::string, double> published(const std::string& file, int keyColumn, const std::string& value) {
  std::map<std::string, double> means;
  std::ifstream in(std::string(VELTARO_SOURCE_DIR) + "/validate/" + file);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() >= 7 && cells[static_cast<size_t>(keyColumn)] == value) means[cells[0]] = std::stod(cells[6]);
  }
  return means;
}

}  // namespace

// A million photons: every organ taking at least 100 eV per photon within 2 %
// plus 3 sigma of the published mean (the codes agree to about 1 %); the
// smaller ones are too noisy at this count to say much and are left to the
// long runs of the README. False alarms: 6 to 10 organs at 3 sigma, under 3 %.
TEST(VoxelCases, ShortRunsAgreeWithThePublishedMeans) {
  fixtures::TempDir dir;
  struct Case {
    const char* arguments;
    const char* reference;
    int keyColumn;
    const char* key;
    const char* header;
  } cases[] = {
      {"tg195-5 --energy 56.4 --angle 90", "TG195-Case5-56.4keV.csv", 1, "90", "organ,ev_per_history,ev_per_history_sd"},
      {"tg195-4.1 --energy 56.4 --collimation 80", "TG195-Case4.1-56.4keV.csv", 1, "80",
       "volume,ev_per_history,ev_per_history_sd"},
  };
  for (const Case& c : cases) {
    const auto o = fixtures::runInDirectory(
        dir, std::string("timeout 300 '" VALIDATE_PATH "' ") + c.arguments + " --histories 1e6 --threads 2 -o out");
    ASSERT_EQ(o.status, 0) << c.arguments << ": " << o.err;
    std::string header;
    const auto rows = figures(fixtures::readBytes(dir / "out.csv"), header);
    EXPECT_EQ(header, c.header);
    auto means = published(c.reference, c.keyColumn, c.key);
    if (std::string(c.reference).find("4.1") != std::string::npos) {
      std::map<std::string, double> named;  // the published table numbers the slices
      for (const auto& [voi, mean] : means) named["voi" + voi] = mean;
      means = named;
    }
    ASSERT_EQ(rows.size(), means.size()) << c.arguments;
    int compared = 0;
    for (const auto& [name, mean] : means) {
      ASSERT_TRUE(rows.count(name)) << name;
      const auto [ev, sd] = rows.at(name);
      if (mean < 100) continue;
      ++compared;
      EXPECT_NEAR(ev, mean, 0.02 * mean + 3 * sd) << c.arguments << ": " << name;
    }
    EXPECT_GE(compared, 4) << c.arguments;
  }
}

TEST(VoxelCases, RefusalsNameTheirReason) {
  fixtures::TempDir dir;
  const struct {
    const char* arguments;
    const char* says;
  } refusals[] = {
      {"tg195-5 --angle 0", "give the beam"},
      {"tg195-5 --energy 56.4", "give the focus: --angle DEG or --continuous"},
      {"tg195-5 --energy 56.4 --angle 0 --continuous", "excludes"},
      {"tg195-5 --energy 200 --continuous", "--energy needs"},
      {"tg195-5 --spectrum missing.csv --continuous", "missing.csv"},
      {"tg195-5 --energy 56.4 --continuous --seed -1", "--seed needs a whole number"},
      {"tg195-5 --energy 56.4 --continuous --estimator fast", "fast"},
      {"tg195-4.1 --energy 56.4", "--collimation"},
      {"tg195-4.1 --energy 56.4 --collimation 0", "--collimation needs"},
      {"tg195-4.1 --energy 56.4 --collimation 10 --angle 0", "--angle"},
  };
  for (const auto& r : refusals) {
    const auto o = fixtures::runInDirectory(dir, std::string("'" VALIDATE_PATH "' ") + r.arguments + " -o out");
    EXPECT_EQ(o.status, 1) << r.arguments;
    EXPECT_NE(o.err.find(r.says), std::string::npos) << r.arguments << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.csv")) << r.arguments;
  }
}
