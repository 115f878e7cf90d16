// The report tool as a user runs it, on result files generated here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "file_digest.h"
#include "phantom_description.h"
#include "region_csv.h"
#include "regions.h"
#include "report_document.h"
#include "report_pictures.h"
#include "result_file_fixture.h"
#include "run_data.h"
#include "table_text.h"

namespace fs = std::filesystem;

namespace {

// Doses that differ from cell to cell in every direction.
double fieldDose(int kind, int column, int slab, int row) {
  // Cells are 0.1 cm wide in x and y and 0.5 cm deep in z, and each is taken at its middle. Column
  // 1, row 1, slab 1 gives x = y = 0.05 and z = 0.25. Kind 1 then falls off at a different rate
  // along each axis. It also gets 0.001 × ((7 column + 3 row) mod 11), so that neighbouring cells
  // never share a value. For that cell the modular term is (7 + 3) mod 11 = 10, and the dose is
  // 0.8 × exp(−0.056) + 0.010 ≈ 0.766.
  const double x = 0.1 * (column - 0.5), y = 0.1 * (row - 0.5), z = 0.5 * (slab - 0.5);
  if (kind == 1) return 0.8 * std::exp(-0.05 * x - 0.07 * y - 0.2 * z) + 0.001 * ((column * 7 + row * 3) % 11);
  // Every kind but 1 takes this smoother form. For column 1, row 1, slab 1 it gives 0.3 ×
  // exp(−0.002) / 1.025 ≈ 0.292. Nothing here depends on the cell's column or row mod 11, so only
  // kind 1 differs from cell to cell in that finer way.
  return 0.3 * std::exp(-0.02 * (x + y)) / (1 + 0.1 * z);
}

// The result of one run of the report tool: its exit status and everything it printed.
struct Command {
  // The exit code when the tool ended normally, otherwise −1.
  int status;
  std::string output;  // standard error and output together
};

// Runs the tool through the shell with `arguments` spliced in as given, so callers wrap every path
// in quoted(). Standard error is merged into the captured output, and tests count the lines of
// both streams together.
Command run(const std::string& arguments) {
  const std::string command = std::string(REPORT_PATH) + " " + arguments + " 2>&1";
  std::string output;
  // The pipe is read in blocks until fread returns 0, then closed to collect the status.
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A tool killed by a signal gives −1, which matches neither the 0 nor the 1 the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Single quotes keep paths with blanks and commas, such as the deep department folder below, as
// one shell argument.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The text of a PDF's pages, as poppler extracts it.
std::string pdfText(const fs::path& pdf) {
  // The "-" target sends the extracted text to standard output. Each page ends in a form feed,
  // which is how the tests count pages. Errors are merged in, so a failed extraction shows up in
  // the text that is searched.
  FILE* pipe = ::popen((std::string(PDFTOTEXT_PATH) + " " + quoted(pdf) + " - 2>&1").c_str(), "r");
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// Reads the whole file in binary mode, so PDF and PNG bytes and CR LF line ends come back
// unchanged for byte-for-byte comparisons.
std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Sorted so that expected lists can be compared whatever order the directory yields its entries
// in.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using CsvRows = std::map<std::string, std::vector<std::string>>;

// The first line becomes `header`. Each later line becomes a map entry keyed by its first field,
// holding the remaining fields in order. A repeated key keeps only its last row.
CsvRows readCsv(const fs::path& path, std::string& header) {
  std::istringstream text(readText(path));
  std::getline(text, header);
  CsvRows rows;
  std::string line;
  while (std::getline(text, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, ',')) fields.push_back(field);
    // This puts that dropped trailing empty field back. The row above then holds six values after
    // its key, with its last sd column empty as written.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    // The key is left out of the values, so index 0 is the first column after "region".
    rows[fields.front()] = std::vector<std::string>(fields.begin() + 1, fields.end());
  }
  return rows;
}

// The adult phantom map read straight from its file: the tissue code at a
// point (cm from the centre) of the central slab. Columns are 0.2 cm wide
// except the 10 cm wide centre column 56; rows are 0.2 cm high.
class AdultMap {
 public:
  // Keeps each text line of the map file as one row of tissue codes. Row r of the map is line r.
  AdultMap() {
    std::ifstream file(VELTARO_SOURCE_DIR "/data/Chest-Adult.dat");
    std::string line;
    while (std::getline(file, line)) lines_.push_back(line);
  }
  // Shifts from centre coordinates to the map's corner by 16 cm and 11 cm. For example, x = 0.05
  // gives X = 16.05, which falls in the wide column 56. x = 5.5 gives X = 21.5, so column 57 +
  // int(0.5 / 0.2) = 59. y = 0.05 gives Y = 11.05, so row int(55.25) + 1 = 56. Both look-ups use
  // .at, so a point beyond the file's lines throws.
  char at(double x, double y) const {
    const double X = x + 16.0, Y = y + 11.0;
    const int column = X < 11.0 ? int(X / 0.2) + 1 : X < 21.0 ? 56 : 57 + int((X - 21.0) / 0.2);
    const int row = int(Y / 0.2) + 1;
    return lines_.at(std::size_t(row - 1)).at(std::size_t(column - 1));
  }

 private:
  std::vector<std::string> lines_;
};

// Region means worked out from cell coordinates, as the regions are worded:
// the dose values as the file holds them (three significant digits).
std::map<std::string, std::array<double, 3>> independentRegions(const std::function<double(int, int, int, int)>& dose) {
  // HW and HD are the half width and half depth in cm that place the anterior band (9.5 to 10.5 cm
  // deep) and the lateral band (14.5 to 15.5 cm out).
  const AdultMap map;
  const double HW = 16.0, HD = 11.0;
  std::map<std::string, std::array<double, 3>> sum;
  std::map<std::string, int> count;
  // Only slabs 1 to 10 pass the zHigh check, so the means cover |z| up to 5 cm. Rows and columns
  // span one quadrant of |x| and |y| in 0.1 cm cells.
  for (int slab = 1; slab <= 20; ++slab) {
    const double zHigh = 0.5 * slab;  // the slab covers |z| from zHigh - 0.5 to zHigh
    if (zHigh > 5.0) continue;
    for (int row = 1; row <= 110; ++row)
      for (int column = 1; column <= 160; ++column) {
        const double xLow = 0.1 * (column - 1), xHigh = 0.1 * column;
        const double yLow = 0.1 * (row - 1), yHigh = 0.1 * row;
        const double xc = (xLow + xHigh) / 2, yc = (yLow + yHigh) / 2;
        std::vector<std::string> in;
        // The 1e-9 slack lets a cell edge computed as 0.1 × n count as lying on a boundary such as
        // 1.0 despite rounding. A cell may fall in several regions, for example both centre and
        // soft tissue.
        if (xHigh <= 1.0 + 1e-9 && yHigh <= 1.0 + 1e-9) in.push_back("centre");
        if (xHigh <= 0.5 + 1e-9 && yLow >= HD - 1.5 - 1e-9 && yHigh <= HD - 0.5 + 1e-9) in.push_back("anterior");
        if (yHigh <= 0.5 + 1e-9 && xLow >= HW - 1.5 - 1e-9 && xHigh <= HW - 0.5 + 1e-9) in.push_back("lateral");
        // Tissue is read at the cell's middle. Only cells inside the map's half width and half
        // depth are looked up, so the map is never read past its edge.
        if (xc < HW && yc < HD) {
          if (map.at(xc, yc) == '2') in.push_back("lung");
          if (map.at(xc, yc) == '1') in.push_back("soft_tissue");
        }
        for (const std::string& region : in) {
          // Each dose goes through fortranE93 first, so the means use the three-digit values the
          // result file holds rather than the exact field. The total is formed as primary plus
          // scattered.
          const double p = std::stod(fortranE93(dose(1, column, slab, row)));
          const double s = std::stod(fortranE93(dose(2, column, slab, row)));
          auto& r = sum[region];
          r[0] += p + s;
          r[1] += p;
          r[2] += s;
          ++count[region];
        }
      }
  }
  // Every cell has the same size, so the plain mean over cell counts is the region's mean dose.
  for (auto& [region, r] : sum)
    for (double& v : r) v /= count[region];
  // The weighted figure is added after averaging and is never divided by a count. It is centre/3 +
  // (anterior + lateral)/3. With centre 1.0, anterior 0.9 and lateral 0.6 that gives 0.333 + 0.5 =
  // 0.833.
  auto& w = sum["weighted"];
  for (int k = 0; k < 3; ++k) w[k] = sum["centre"][k] / 3 + (sum["anterior"][k] + sum["lateral"][k]) / 3;
  return sum;
}

// The record's region table of the figures `regions` (total, primary,
// scattered), each with the given uncertainties (negative: null).
std::string regionsJson(const std::map<std::string, std::array<double, 3>>& regions, std::array<double, 3> sd) {
  std::string text;
  char number[64];
  for (const auto& [region, figures] : regions) {
    text += std::string(text.empty() ? "" : ",") + R"({"region":")" + region + "\"";
    const char* names[] = {"total", "primary", "scattered"};
    for (int k = 0; k < 3; ++k) {
      std::snprintf(number, sizeof number, "%.17g", figures[std::size_t(k)]);
      text += std::string(",\"") + names[k] + "\":" + number + ",\"" + names[k] + "_sd\":";
      std::snprintf(number, sizeof number, "%.17g", sd[std::size_t(k)]);
      // A negative uncertainty is written as JSON null. The scattered −1 used by some tests
      // therefore becomes an empty sd field in the CSV.
      text += sd[std::size_t(k)] < 0 ? "null" : number;
    }
    text += "}";
  }
  return "[" + text + "]";
}

// Shared by the tests of the tool. The adult result text is built once for the whole suite and
// only read afterwards. Each test gets its own temporary directory through `directory`, so files
// never leak between tests.
class ReportTool : public ::testing::Test {
 protected:
  // The text is built with fieldDose on the adult header and freed again in TearDownTestSuite.
  static void SetUpTestSuite() { adultText = new std::string(resultFileText(adultHeader(), fieldDose)); }
  static void TearDownTestSuite() {
    delete adultText;
    adultText = nullptr;
  }
  fs::path dir() const { return fs::path(directory.path().toStdString()); }
  // Writes into this test's directory and returns the full path, which suits quoted() and run().
  fs::path write(const std::string& name, const std::string& text) const {
    writeTextFile(dir() / name, text);
    return dir() / name;
  }
  // A parallel run's set beside adult.dos3: its uncertainties (5 % of each
  // dose, the total's 4 %) and a record naming their digests, with
  // `members` added to the record.
  fs::path writeParallelSet(const std::string& members) const {
    // Each call rewrites adult.dos3 and its companions. A loop that calls it once per case
    // therefore gets a complete, self-consistent set each time.
    const fs::path result = write("adult.dos3", *adultText);
    const std::string sd =
        resultFileText(adultHeader(), [](int k, int c, int s, int r) { return 0.05 * fieldDose(k, c, s, r); });
    const std::string sdTotal = totalUncertaintyText(
        adultHeader(), [](int c, int s, int r) { return 0.04 * (fieldDose(1, c, s, r) + fieldDose(2, c, s, r)); });
    write("adult.sd3", sd);
    write("adult.sdt3", sdTotal);
    // The record names the three files in their roles, presumably with digests of exactly the
    // bytes written above. `members` is spliced into the record, so callers end it with a comma or
    // pass it empty.
    write("adult.run.json",
          setRecordText(
              {{"result", "adult.dos3", *adultText}, {"sd", "adult.sd3", sd}, {"sd_total", "adult.sdt3", sdTotal}},
              members));
    return result;
  }

  QTemporaryDir directory;
  static std::string* adultText;
};

// Set only while the suite runs, between SetUpTestSuite and TearDownTestSuite.
std::string* ReportTool::adultText = nullptr;

// The page is a record to file: every provenance field of the run record
// is in the PDF's text, on every page; an exact run says it is exact.
TEST_F(ReportTool, EveryPageCarriesTheRecordsProvenance) {
  // The 64-character strings fill the inputs' sha256 fields and must show verbatim on every page.
  const std::string digest(64, 'a');
  const struct {
    const char* what;
    std::string members;
    std::vector<std::string> onPage;
  } cases[] = {
      {"parallel",
       R"("mode":"parallel","seed":42,"estimator":"track-length","engine":{"name":"Morvek","version":"1.2.0"},)"
       R"("histories":{"requested":2000000,"run":1998848},"start":"2026-12-13T08:00:00Z",)"
       R"("finish":"2026-12-13T08:00:31Z","wall_seconds":31.5,"cpu_seconds":62.75,"threads":2,"mpi_processes":1,)"
       R"("target_uncertainty":1,"reference":"quadrature",)"
       R"("primary":{"method":"quadrature","relative_error_bound":0.0213},)"
       R"("inputs":[{"file":"joken.dat","sha256":")" +
           digest + R"("},{"file":"Chest-Adult.dat","sha256":")" + std::string(64, 'b') + R"("}],)",
       {"mode parallel", "seed 42", "estimator track-length", "engine Morvek 1.2.0", "Histories requested 2000000",
        "run 1998848", "start 2026-12-13T08:00:00Z", "finish 2026-12-13T08:00:31Z", "wall time 31.5 s",
        "CPU time 62.75 s", "threads 2", "MPI processes 1", "target uncertainty 1 %", "joken.dat " + digest,
        "Chest-Adult.dat " + std::string(64, 'b'), "in-air reference computed (quadrature)",
        "primary dose computed (quadrature)", "its σ map shows the record's bound, 2.13 % of the dose"}},
      {"exact",
       R"("mode":"exact","seed":null,"estimator":"analog","threads":1,"mpi_processes":1,)",
       {"mode exact", "seed none (exact mode)", "estimator analog", "Input digests: not recorded",
        "in-air reference tallied", "primary dose sampled"}},
      {"parallel, sampled parts",
       R"("mode":"parallel","seed":1,"reference":"tally","primary":{"method":"histories"},)",
       {"in-air reference tallied", "primary dose sampled"}},
      // The engine names only a computed part.
      {"parallel record naming neither",
       R"("mode":"parallel","seed":1,)",
       {"in-air reference tallied", "primary dose sampled"}},
      {"record without a mode", R"("seed":1,)", {"in-air reference not recorded", "primary dose not recorded"}},
  };
  // Each case writes a fresh set with its own members, so the provenance on the page comes from
  // that case's record alone.
  for (const auto& c : cases) {
    const fs::path result = writeParallelSet(c.members);
    const Command r = run(quoted(result));
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.output;
    const std::string text = pdfText(dir() / "adult-report.pdf");
    const auto pages = std::count(text.begin(), text.end(), '\f');
    // A set with its uncertainty yields at least two pages. Every field below is then checked on
    // each of them.
    ASSERT_GE(pages, 2) << c.what;  // the run's page and its uncertainty page
    for (const std::string& field : c.onPage) {
      std::size_t count = 0;
      // Searching again from at + 1 counts every occurrence. A field must occur exactly as many
      // times as there are pages, so a field printed twice on one page and missing from another
      // fails as well.
      for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) ++count;
      EXPECT_EQ(count, std::size_t(pages)) << c.what << ": " << field << "\n" << text;
    }
  }
  // Without a record the page says so.
  fs::remove(dir() / "adult.run.json");
  // The sd files stay on disk here. Only the record is gone, and the page must say that no usable
  // record was found.
  ASSERT_EQ(run(quoted(dir() / "adult.dos3")).status, 0);
  EXPECT_NE(pdfText(dir() / "adult-report.pdf").find("Provenance: no usable run record (adult.run.json)"),
            std::string::npos);
}

TEST_F(ReportTool, RegionTableEqualsAnIndependentComputation) {
  const fs::path result = write("adult.dos3", *adultText);
  // A bare result with no companions must give no notice at all: the output is expected to be
  // empty.
  const Command c = run(quoted(result));
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_EQ(c.output, "");
  // Exactly these four names appear: no comparison CSV and no .npy files without their options,
  // and no temporaries left over.
  EXPECT_EQ(listing(dir()), (std::vector<std::string>{"adult-report-regions.csv", "adult-report.pdf",
                                                      "adult-report.png", "adult.dos3"}));

  std::string header;
  const CsvRows rows = readCsv(dir() / "adult-report-regions.csv", header);
  EXPECT_EQ(header, "region,total,total_sd,primary,primary_sd,scattered,scattered_sd");
  const auto expected = independentRegions(fieldDose);
  // Six rows are expected: the three location regions, the weighted figure, lung and soft tissue.
  ASSERT_EQ(rows.size(), 6u);
  for (const char* region : {"centre", "anterior", "lateral", "weighted", "lung", "soft_tissue"}) {
    ASSERT_TRUE(rows.count(region)) << region;
    const auto& fields = rows.at(region);
    ASSERT_EQ(fields.size(), 6u) << region;
    for (int k = 0; k < 3; ++k) {
      // The 2e-6 relative tolerance allows only for how the tool rounds its means. Region
      // membership and the three-digit doses must match the independent computation exactly.
      EXPECT_NEAR(std::stod(fields[std::size_t(2 * k)]), expected.at(region)[std::size_t(k)],
                  2e-6 * expected.at(region)[std::size_t(k)])
          << region << " figure " << k;
      // The figures are computed from the result here, so they carry no uncertainty.
      EXPECT_EQ(fields[std::size_t(2 * k + 1)], "") << region << ": no uncertainty without a run record";
    }
  }
  // Rows in the stated order.
  const std::string text = readText(dir() / "adult-report-regions.csv");
  // Row order is checked through the positions of "\nname," in the raw file, which the keyed map
  // of readCsv cannot tell.
  EXPECT_LT(text.find("\ncentre,"), text.find("\nanterior,"));
  EXPECT_LT(text.find("\nweighted,"), text.find("\nlung,"));
  EXPECT_LT(text.find("\nlung,"), text.find("\nsoft_tissue,"));
  // The PDF and PNG are there and hold something.
  EXPECT_EQ(readText(dir() / "adult-report.pdf").substr(0, 5), "%PDF-");
  // A PNG file starts with one non-text byte followed by "PNG", hence the substring from index 1.
  EXPECT_EQ(readText(dir() / "adult-report.png").substr(1, 3), "PNG");
}

TEST_F(ReportTool, RunRecordGivesTheRegionsAndTheirUncertainty) {
  const auto expected = independentRegions(fieldDose);
  const fs::path result =
      writeParallelSet(R"("estimator":"analog","regions":)" + regionsJson(expected, {0.01, 0.008, -1}) + ",");
  const Command c = run(quoted(result) + " -o " + quoted(dir() / "out"));
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_EQ(c.output, "");
  std::string header;
  const CsvRows rows = readCsv(dir() / "out-regions.csv", header);
  const auto& lung = rows.at("lung");
  ASSERT_EQ(lung.size(), 6u);
  EXPECT_NEAR(std::stod(lung[0]), expected.at("lung")[0], 1e-6 * expected.at("lung")[0]);
  // The CSV keeps the recorded sigma as text: 0.01 and not a reformatted number.
  EXPECT_EQ(lung[1], "0.01");
  EXPECT_EQ(lung[3], "0.008");
  EXPECT_EQ(lung[5], "");
  // The page shows the figures' uncertainty in per cent, and says where they come from.
  const std::string page = pdfText(dir() / "out.pdf");
  // The page prints sigma as per cent of the figure: 0.01 becomes "± 1.00" and 0.008 becomes "±
  // 0.80".
  EXPECT_NE(page.find("± 1.00"), std::string::npos) << page;
  EXPECT_NE(page.find("± 0.80"), std::string::npos);
  EXPECT_NE(page.find("from adult.run.json (estimator: analog)"), std::string::npos);
}

TEST_F(ReportTool, ARegionTableThatDisagreesWithTheResultIsNotUsed) {
  auto wrong = independentRegions(fieldDose);
  const double computedLung = wrong.at("lung")[0];
  // Rounding to three significant digits moves a value by at most half a unit in the third digit,
  // which is 0.5 % at worst for 0.100. A 2 % change cannot come from rounding.
  wrong.at("lung")[0] *= 1.02;  // beyond what three significant digits allow
  const fs::path result = writeParallelSet(R"("regions":)" + regionsJson(wrong, {0.01, 0.008, 0.002}) + ",");
  const Command c = run(quoted(result) + " -o " + quoted(dir() / "out"));
  ASSERT_EQ(c.status, 0) << c.output;
  // The only output is the single notice line, and the report is still made.
  EXPECT_EQ(std::count(c.output.begin(), c.output.end(), '\n'), 1) << c.output;
  EXPECT_EQ(c.output.rfind("veltaro-report: Region table of adult.run.json not used: it disagrees with adult.dos3 "
                           "(lung total ",
                           0),
            0u)
      << c.output;
  std::string header;
  const CsvRows rows = readCsv(dir() / "out-regions.csv", header);
  // The computed table replaces the rejected one, so the lung figure is the independent mean and
  // carries no sigma.
  EXPECT_NEAR(std::stod(rows.at("lung")[0]), computedLung, 1e-6 * computedLung);
  EXPECT_EQ(rows.at("lung")[1], "") << "the computed table has no region uncertainty";
  EXPECT_EQ(pdfText(dir() / "out.pdf").find("from adult.run.json"), std::string::npos);
}

// A companion or record that cannot be shown to belong to the result is left
// out: the report is still made (exit 0), one line on stderr says why, and
// nothing of the companion reaches the outputs.
TEST_F(ReportTool, CompanionsThatDoNotBelongAreLeftOutWithANotice) {
  const std::string& good = *adultText;
  // `body` is the offset of the first value after the seven header lines. The offsets below count
  // 9-character values from there.
  const std::size_t body = skipLines(good, 7);
  const std::string sd =
      resultFileText(adultHeader(), [](int k, int c, int s, int r) { return 0.05 * fieldDose(k, c, s, r); });
  std::string otherHeader = sd;
  // Changing the first "60.0" in the text to "70.0" alters a header line only, leaving every value
  // as it was.
  otherHeader.replace(otherHeader.find("60.0"), 4, "70.0");
  std::string negative = sd;
  negative.replace(skipLines(negative, 7) + 9 * 2, 9, "-.100E-02");
  // A result of a different content, so a record built on it carries a digest that cannot match
  // adult.dos3.
  const std::string anotherResult = resultFileText(adultHeader(), [](int, int, int, int) { return 0.25; });
  // A record naming the result and the sd file with digests of the texts given. Passing
  // anotherResult makes the result's digest wrong while the sd's stays right.
  const auto namingSd = [&](const std::string& sdText, const std::string& resultText) {
    return setRecordText({{"result", "adult.dos3", resultText}, {"sd", "adult.sd3", sdText}});
  };
  const struct {
    const char* what;
    std::optional<std::string> sd, record;
    std::string notice;
  } cases[] = {
      {"stale sd3 beside an exact result", sd, setRecordText({{"result", "adult.dos3", good}}, R"("mode":"exact",)"),
       "Uncertainty not shown: adult.sd3 belongs to another run (its digest is not in adult.run.json)."},
      {"sd3 without a record", sd, std::nullopt,
       "Uncertainty not shown: nothing shows that adult.sd3 belongs to adult.dos3."},
      {"record of another result", sd, namingSd(sd, anotherResult),
       "Run record adult.run.json not used: it was written for another result file."},
      {"sd3 of another header", otherHeader, namingSd(otherHeader, good),
       "Uncertainty not shown: adult.sd3: its header (the first 7 lines) differs from the result's."},
      {"short sd3", sd.substr(0, body + 45), namingSd(sd.substr(0, body + 45), good),
       "adult.sd3: ends after 5 of 704,000 uncertainty values"},
      {"negative sigma", negative, namingSd(negative, good),
       "adult.sd3: line 8: \"-.100E-02\" is not a number from 0 up"},
      {"broken record", sd, std::string("{\"regions\": ["), "Run record adult.run.json not used: it is not JSON"},
      {"number beyond range", std::nullopt, std::string(R"({"record_version":2,"histories":{"run":1e999}})"),
       "Run record adult.run.json not used: it holds a number beyond the range"},
      {"older record", std::nullopt, std::string(R"({"estimator":"analog"})"),
       "it is from an older engine version without file digests"},
  };
  // Each case has a directory of its own so that no companion from a previous case is present.
  for (const auto& c : cases) {
    QTemporaryDir scratch;
    const fs::path d = scratch.path().toStdString();
    writeTextFile(d / "adult.dos3", good);
    if (c.sd) writeTextFile(d / "adult.sd3", *c.sd);
    if (c.record) writeTextFile(d / "adult.run.json", *c.record);
    // --npy is asked for, yet no -sd.npy may appear: an uncertainty that was left out must reach
    // no output.
    const Command r = run(quoted(d / "adult.dos3") + " --npy");
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.what << ": " << r.output;
    EXPECT_EQ(r.output.rfind("veltaro-report: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.notice), std::string::npos) << c.what << ": " << r.output;
    EXPECT_TRUE(fs::exists(d / "adult-report.pdf")) << c.what;
    EXPECT_FALSE(fs::exists(d / "adult-report-sd.npy")) << c.what;
    // No "±" anywhere on the page shows that no sigma from the rejected companion was printed.
    EXPECT_EQ(pdfText(d / "adult-report.pdf").find("±"), std::string::npos) << c.what << ": no sigma on the page";
  }
}

TEST_F(ReportTool, NumpyLoadsTheExportedArrays) {
  const fs::path result = writeParallelSet("");
  const Command c = run(quoted(result) + " --npy");
  ASSERT_EQ(c.status, 0) << c.output;
  // Index order (kind, |z|, |y|, |x|), kinds total, primary, scattered:
  // cell column 7, slab 3, row 40 of the scattered dose is [2, 2, 39, 6].
  const double value = std::stod(fortranE93(fieldDose(2, 7, 3, 40)));
  const double sd = std::stod(fortranE93(0.05 * fieldDose(2, 7, 3, 40)));
  // The script checks dtype and shape, one cell of each array to within float32 precision, and
  // that total equals primary plus scattered in every cell. It prints "ok" only when all
  // assertions pass.
  char script[1024];
  std::snprintf(script, sizeof script,
                "import numpy as np\n"
                "d = np.load('%s'); s = np.load('%s')\n"
                "assert d.dtype == np.float32 and d.shape == (3, 20, 110, 160), (d.dtype, d.shape)\n"
                "assert s.dtype == np.float32 and s.shape == (3, 20, 110, 160)\n"
                "assert abs(d[2, 2, 39, 6] - %.9g) <= 1e-7 * %.9g, d[2, 2, 39, 6]\n"
                "assert abs(s[2, 2, 39, 6] - %.9g) <= 1e-7 * %.9g, s[2, 2, 39, 6]\n"
                "assert np.allclose(d[0], d[1] + d[2], rtol=1e-6, atol=0), 'total = primary + scattered'\n"
                "print('ok')\n",
                (dir() / "adult-report.npy").c_str(), (dir() / "adult-report-sd.npy").c_str(), value, value, sd, sd);
  write("check.py", script);
  // The script's exit status and exact output are both checked. A failed assertion exits non-zero
  // and shows its message in `output`.
  FILE* pipe = ::popen((std::string(PYTHON3_PATH) + " " + quoted(dir() / "check.py") + " 2>&1").c_str(), "r");
  std::string output;
  char buffer[1024];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output, "ok\n");
}

TEST_F(ReportTool, BadInputNamesTheFileAndLeavesNothingBehind) {
  const std::string& good = *adultText;
  const std::size_t body = skipLines(good, 7);
  std::string nonFinite = good;
  nonFinite.replace(body + 9 * 5, 9, "  .10E+99");  // beyond every 4-byte float
  std::string malformed = good;
  malformed.replace(body + 1442 * 2 + 9 * 3, 9, " ********");
  const struct {
    const char* what;
    std::string result;             // empty: no result file at all
    std::optional<std::string> sd;  // NAME.sd3 beside it
    std::string problem;
  } cases[] = {
      {"missing", "", std::nullopt, "adult.dos3: no such file"},
      {"short", good.substr(0, body + 1442 * 100), std::nullopt,
       "adult.dos3: ends after 16,000 of 704,000 dose values"},
      {"malformed", malformed, std::nullopt, "adult.dos3: line 10: \"********\" is not a number"},
      {"not finite", nonFinite, std::nullopt, "adult.dos3: line 8: \".10E+99\" is not a finite number"},
      {"header only", good.substr(0, body), std::nullopt, "adult.dos3: ends after 0 of 704,000"},
      {"no header", " 1\r\n", std::nullopt, "adult.dos3: the header (the first 7 lines) cannot be read"},
  };
  // Each bad input gets a fresh directory. The listing before and after must match, so neither an
  // output nor a temporary may remain.
  for (const auto& c : cases) {
    QTemporaryDir scratch;
    const fs::path d = scratch.path().toStdString();
    if (!c.result.empty()) writeTextFile(d / "adult.dos3", c.result);
    if (c.sd) writeTextFile(d / "adult.sd3", *c.sd);
    const std::string& problem = c.problem;
    const auto before = listing(d);
    const Command r = run(quoted(d / "adult.dos3") + " --npy");
    // Bad input exits with 1 and exactly one line that starts with the tool's name and names the
    // file.
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.what << ": " << r.output;
    EXPECT_NE(r.output.find(problem), std::string::npos) << c.what << ": " << r.output;
    EXPECT_EQ(r.output.rfind("veltaro-report: ", 0), 0u) << r.output;
    EXPECT_EQ(listing(d), before) << c.what;
  }
}

TEST_F(ReportTool, ComparesTwoRuns) {
  const fs::path result = write("adult.dos3", *adultText);
  // The other run: 10 % more scattered dose everywhere, 20 % less primary.
  const auto otherDose = [](int k, int c, int s, int r) { return (k == 1 ? 0.8 : 1.1) * fieldDose(k, c, s, r); };
  const fs::path other = write("other.dos3", resultFileText(adultHeader(), otherDose));
  ResultHeader infant = adultHeader();
  // Setting phantom code 4 changes the phantom the header names. Doses beyond column 80 or row 55
  // are zeroed.
  infant.phantomCode = 4;
  const fs::path child = write("child.dos3", resultFileText(infant, [](int k, int c, int s, int r) {
                                 return c > 80 || r > 55 ? 0.0 : fieldDose(k, c, s, r);
                               }));

  const Command c = run(quoted(result) + " --compare " + quoted(other) + " -o " + quoted(dir() / "cmp"));
  ASSERT_EQ(c.status, 0) << c.output;
  std::string header;
  const CsvRows rows = readCsv(dir() / "cmp-compare.csv", header);
  // One row per region: this run's total, the other's, their ratio, the ratio's sigma and how the
  // runs relate.
  EXPECT_EQ(header, "region,total,other_total,ratio,ratio_sd,runs");
  const auto mine = independentRegions(fieldDose);
  const auto theirs = independentRegions(otherDose);
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& [region, fields] : rows) {
    ASSERT_EQ(fields.size(), 5u) << region;
    EXPECT_NEAR(std::stod(fields[0]), mine.at(region)[0], 2e-6 * mine.at(region)[0]) << region;
    EXPECT_NEAR(std::stod(fields[1]), theirs.at(region)[0], 2e-6 * theirs.at(region)[0]) << region;
    // The ratio is checked against the quotient of the two independent totals to an absolute 1e-5.
    EXPECT_NEAR(std::stod(fields[2]), theirs.at(region)[0] / mine.at(region)[0], 1e-5) << region;
    // Without run records there are no region sigmas, so there is none for the ratio either, and
    // the pairing of the runs is unknown.
    EXPECT_EQ(fields[3], "") << region;
    EXPECT_EQ(fields[4], "unknown") << region << ": no run records, no seeds";
  }

  const std::string page = pdfText(dir() / "cmp.pdf");
  EXPECT_NE(page.find("Ratio, central axial slab"), std::string::npos) << page;
  // Both runs share one phantom here, so the ratio maps are drawn and no "region only" note
  // appears.
  EXPECT_EQ(page.find("compared by region only"), std::string::npos);

  // Another phantom: by region only, and the page says so.
  const Command d = run(quoted(result) + " --compare " + quoted(child) + " -o " + quoted(dir() / "child-cmp"));
  ASSERT_EQ(d.status, 0) << d.output;
  EXPECT_TRUE(fs::exists(dir() / "child-cmp-compare.csv"));
  const std::string childPage = pdfText(dir() / "child-cmp.pdf");
  EXPECT_NE(childPage.find("compared by region only"), std::string::npos) << childPage;
  EXPECT_EQ(childPage.find("Ratio, central axial slab"), std::string::npos);

  // A bad other run is bad input as well.
  const Command e = run(quoted(result) + " --compare " + quoted(dir() / "none.dos3") + " -o " + quoted(dir() / "x"));
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.output.find("none.dos3: no such file"), std::string::npos) << e.output;
  EXPECT_FALSE(fs::exists(dir() / "x-regions.csv"));
}

TEST(ReportToolUsage, HelpAndUnknownOptions) {
  // The help must name the positional result and each option.
  const Command help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"RESULT", "--compare", "-o", "--npy"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  // An unknown option is refused with exit 1, and its name appears in the message.
  const Command unknown = run("a.dos3 --colour");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("--colour"), std::string::npos) << unknown.output;
  // No arguments at all is also refused.
  EXPECT_EQ(run("").status, 1);
}

// The report's outputs: their names, what they must never replace, the
// seeds of the runs and the text layer of the page.

// A version-2 run record for dir/NAME.dos3 with the digests of the files of
// its set that are there; `regions` a JSON list.
std::string runRecordText(const fs::path& dir, const std::string& name, const std::string& mode,
                          std::optional<uint64_t> seed, const std::string& regions = "[]") {
  // Files are listed in the order sd, sd_total, result, and each only when it exists beside the
  // result. With only a.dos3 present, the list holds the one result entry with the digest of its
  // bytes.
  std::string files;
  for (const auto& [role, ending] :
       {std::pair<std::string, std::string>{"sd", ".sd3"}, {"sd_total", ".sdt3"}, {"result", ".dos3"}}) {
    if (!fs::exists(dir / (name + ending))) continue;
    files += std::string(files.empty() ? "" : ",") + R"({"role":")" + role + R"(","file":")" + name + ending +
             R"(","sha256":")" + sha256OfBytes(readText(dir / (name + ending))) + "\"}";
  }
  // A seed of nothing is written as JSON null. The histories and estimator are the same in every
  // record this helper builds.
  return R"({"record_version":2,"engine":{"name":"Morvek","version":"1.2.0"},"mode":")" + mode + R"(","seed":)" +
         (seed ? std::to_string(*seed) : "null") +
         R"(,"estimator":"track-length","histories":{"requested":1e8,"run":100000000},"files":[)" + files +
         R"(],"regions":)" + regions + "}";
}

// The same fixture, plus a snapshot of the directory's regular files so that a test can see both
// which files appeared and whether any existing one changed.
class ReportOutputs : public ReportTool {
 protected:
  // Directories are skipped, so a directory made under an output's name does not appear among the
  // files.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir()))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = readText(entry.path());
    return files;
  }
};

TEST_F(ReportOutputs, NamesFromTheStemOrTheInputs) {
  const fs::path result = write("adult.dos3", *adultText);
  write("other.dos3",
        resultFileText(adultHeader(), [](int k, int c, int s, int r) { return 1.1 * fieldDose(k, c, s, r); }));
  // A file under a name the report never uses by default. It must come through every case byte for
  // byte.
  write("adult.png", "the picture tool's");
  const struct {
    std::string arguments;
    std::vector<std::string> written;
  } cases[] = {
      {"", {"adult-report-regions.csv", "adult-report.pdf", "adult-report.png"}},
      {"--compare " + quoted(dir() / "other.dos3"),
       {"adult-vs-other-report-compare.csv", "adult-vs-other-report-regions.csv", "adult-vs-other-report.pdf",
        "adult-vs-other-report.png"}},
      {"-o " + quoted(dir() / "t.pdf"), {"t-regions.csv", "t.pdf", "t.png"}},
      {"-o " + quoted(dir() / "u"), {"u-regions.csv", "u.pdf", "u.png"}},
      {"-o " + quoted(dir() / "v.npy") + " --npy", {"v-regions.csv", "v.npy", "v.pdf", "v.png"}},
  };
  for (const auto& c : cases) {
    // Files from earlier cases are in `before`, so `written` holds only what this case added. Any
    // change to an older file is reported instead.
    const auto before = contents();
    const Command r = run(quoted(result) + " " + c.arguments);
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.output;
    const auto after = contents();
    std::vector<std::string> written;
    for (const auto& [name, bytes] : after) {
      if (!before.count(name)) {
        written.push_back(name);
      } else {
        EXPECT_EQ(bytes, before.at(name)) << c.arguments << " changed " << name;
      }
    }
    // `written` comes out sorted because the map iterates by name.
    EXPECT_EQ(written, c.written) << c.arguments;
  }
  // The page's text must begin with the title naming the result.
  EXPECT_EQ(pdfText(dir() / "t.pdf").find("Dose report: adult.dos3"), 0u);
}

TEST_F(ReportOutputs, RefusedBeforeAnythingIsWritten) {
  const fs::path result = write("adult.dos3", *adultText);
  // An earlier report, kept byte for byte whatever the later one meets.
  ASSERT_EQ(run(quoted(result) + " -o " + quoted(dir() / "t")).status, 0);
  write("R.pdf", *adultText);  // a result file under an output's name
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string arguments;
    std::string problem;
  } cases[] = {
      {"output onto the compared input", [] {}, "--compare " + quoted(dir() / "R.pdf") + " -o " + quoted(dir() / "R"),
       "R.pdf: is an input of this report"},
      {"output linked to the result", [this] { fs::create_hard_link(dir() / "adult.dos3", dir() / "h.png"); },
       "-o " + quoted(dir() / "h"), "h.png: is the same file as the input"},
      {"later output is a directory", [this] { fs::create_directory(dir() / "t.npy"); },
       "--npy -o " + quoted(dir() / "t"), "t.npy: is a directory"},
      {"write-protected output",
       [this] { fs::permissions(dir() / "t.png", fs::perms::owner_read | fs::perms::group_read); },
       "-o " + quoted(dir() / "t"), "t.png: is write-protected"},
  };
  for (const auto& c : cases) {
    c.prepare();
    const auto before = contents();
    const Command r = run(quoted(result) + " " + c.arguments);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.output.rfind("veltaro-report: ", 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_NE(r.output.find(c.problem), std::string::npos) << c.what << ": " << r.output;
    // A refusal must leave every file as it was, including the earlier t report and the protected
    // t.png.
    EXPECT_EQ(contents(), before) << c.what;
  }
}

TEST_F(ReportOutputs, TemporariesOfAKilledReportAreRemoved) {
  const fs::path result = write("adult.dos3", *adultText);
  const std::string stale = ".adult-report.pdf.part2147483646";                    // no such process
  // This process's own id is alive while the tool runs, so the tool must treat this temporary as
  // another report still writing.
  const std::string live = ".adult-report.pdf.part" + std::to_string(::getpid());  // this test still runs
  write(stale, "killed");
  write(live, "still writing");
  const Command r = run(quoted(result));
  ASSERT_EQ(r.status, 0) << r.output;
  // The stale temporary is removed, while the live one keeps its text unchanged.
  EXPECT_FALSE(fs::exists(dir() / stale));
  EXPECT_EQ(readText(dir() / live), "still writing");
  // Apart from the live one, no ".part" name may be left, including the temporaries of this run.
  for (const std::string& name : listing(dir()))
    EXPECT_TRUE(name == live || name.find(".part") == std::string::npos) << name;
}

TEST_F(ReportOutputs, SeedsOnThePageAndInTheComparison) {
  const fs::path a = write("a.dos3", *adultText);
  // b holds 1.02 times a's doses and e holds 0.98 times them, so ratios of 1.02 and 0.98 are
  // expected.
  const fs::path b = write(
      "b.dos3", resultFileText(adultHeader(), [](int k, int c, int s, int r) { return 1.02 * fieldDose(k, c, s, r); }));
  const fs::path e = write(
      "e.dos3", resultFileText(adultHeader(), [](int k, int c, int s, int r) { return 0.98 * fieldDose(k, c, s, r); }));
  // Region tables as the engine would record them: the files' own means, each
  // with a 1 σ of 0.4 % of its value.
  const auto regionsA = independentRegions(fieldDose);
  auto regionsB = regionsA;
  for (auto& [region, figures] : regionsB)
    for (double& figure : figures) figure *= 1.02;
  // Each region is turned into a one-entry array by regionsJson, its brackets are stripped with
  // substr, and the entries are joined into one JSON list. "[{...}]" becomes "{...}".
  const auto withRelativeSd = [](const std::map<std::string, std::array<double, 3>>& regions) {
    std::string all;
    for (const auto& [region, figures] : regions) {
      const std::string one = regionsJson({{region, figures}}, {0.004 * figures[0], 0.004 * figures[1], 0.004 * figures[2]});
      all += all.empty() ? "[" : ",";
      all += one.substr(1, one.size() - 2);
    }
    return all + "]";
  };
  // a and b are parallel runs with seed 5, while e is an exact run with no seed and an empty
  // region table.
  write("a.run.json", runRecordText(dir(), "a", "parallel", 5, withRelativeSd(regionsA)));
  write("b.run.json", runRecordText(dir(), "b", "parallel", 5, withRelativeSd(regionsB)));
  write("e.run.json", runRecordText(dir(), "e", "exact", std::nullopt));

  const Command single = run(quoted(e));
  ASSERT_EQ(single.status, 0) << single.output;
  const std::string exactPage = pdfText(dir() / "e-report.pdf");
  EXPECT_NE(exactPage.find("Mode: exact (single stream)"), std::string::npos) << exactPage;
  // An exact run has no seed, so the page must not print a Seed line at all.
  EXPECT_EQ(exactPage.find("Seed"), std::string::npos);

  const struct {
    fs::path other;
    std::string runs, ratio, ratioSd;
    std::vector<std::string> onPage, notOnPage;
  } cases[] = {
      {b,
       "same seed 5",
       "1.02",
       "0.0057700",  // 1.02 × 0.4 % × √2 in every region
       {"Seed: 5", "Both runs used seed 5", "not a significance test", "no batch sums for a paired estimate"},
       {}},
      // A run against itself: exactly 1 ± 0 in every region (independent
      // runs would give 1 ± 0.0057).
      {a, "same file", "1", "0", {"1.000 ± 0.000", "every ratio is exactly 1 ± 0"}, {"1.000 ± 0.006"}},
      {e, "independent", "", "", {"Mode: exact (single stream)"}, {"Both runs used seed"}},
  };
  for (const auto& c : cases) {
    const Command r = run(quoted(a) + " --compare " + quoted(c.other) + " -o " + quoted(dir() / "cmp"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::string header;
    const CsvRows rows = readCsv(dir() / "cmp-compare.csv", header);
    for (const auto& [region, fields] : rows) {
      ASSERT_EQ(fields.size(), 5u) << region;
      EXPECT_EQ(fields[4], c.runs) << region;
      if (!c.ratio.empty()) {
        EXPECT_EQ(fields[2], c.ratio) << c.runs << " " << region;
        if (c.ratioSd == "0")
          EXPECT_EQ(fields[3], "0") << region;
        else
          EXPECT_NEAR(std::stod(fields[3]), std::stod(c.ratioSd), 1e-6) << c.runs << " " << region;
      }
    }
    // Notes may wrap: their words are compared, not their lines.
    std::string page = pdfText(dir() / "cmp.pdf");
    // Newlines become blanks so that a note wrapped across lines still matches as one phrase.
    std::replace(page.begin(), page.end(), '\n', ' ');
    for (const std::string& text : c.onPage) EXPECT_NE(page.find(text), std::string::npos) << c.runs << ": " << text;
    for (const std::string& text : c.notOnPage) EXPECT_EQ(page.find(text), std::string::npos) << c.runs << ": " << text;
  }
}

TEST_F(ReportOutputs, PageTextReadsBackAsPrinted) {
  const fs::path result = writeParallelSet("");
  const Command r = run(quoted(result));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string page = pdfText(dir() / "adult-report.pdf");
  // Phrases that must come back from the PDF text exactly as printed, including non-ASCII signs
  // such as ×, ± and σ.
  for (const char* text :
       {"Dose report: adult.dos3", "Histories requested: 1.0E+08", "SAD: 60.0 cm", "40.0 × 5.0 cm", "120kV.csv",
        "Y 0 - 5 mm", "Shaded: ±2 σ of each curve.", "Mean dose by region, |Y| < 5 cm (%)",
        "Uncertainty: adult.sd3 and adult.sdt3 (1 σ per cell); profile bands span ±2 σ.",
        "Lateral profiles at Z = 0: red primary, blue scattered, black total", "Phantom: adult (",
        "Lung density: 0.25 g/cm³", "Relative uncertainty: adult.dos3", "Y the body axis (often called z)"})
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  // Every figure of the region table, each in its own cell.
  std::string header;
  const CsvRows rows = readCsv(dir() / "adult-report-regions.csv", header);
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& [region, fields] : rows)
    for (const std::size_t k : {0u, 2u, 4u}) {
      char figure[32];
      // Each figure is printed as per cent with two decimals on a line of its own. For example,
      // 0.01234 must appear as "\n1.23\n".
      std::snprintf(figure, sizeof figure, "\n%.2f\n", 100 * std::stod(fields[k]));
      EXPECT_NE(page.find(figure), std::string::npos) << region << " " << figure;
    }
}

// The notice of a run whose companion was left out stands on its page.
TEST(ReportNotice, ShownOnThePage) {
  // The offscreen platform lets pictures be drawn without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // argc and argv are static because QApplication keeps references to them for its whole life. The
  // application is created only if none exists yet in this process.
  static int argc = 1;
  static char name[] = "report_tool_tests";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  QTemporaryDir scratch;
  const fs::path d = scratch.path().toStdString();
  writeTextFile(d / "adult.dos3", resultFileText(adultHeader(), fieldDose));
  RunData data;
  // The data directory is the one beside the tool, where the phantom maps lie for this loadRun.
  ASSERT_EQ(loadRun(d / "adult.dos3", fs::path(REPORT_PATH).parent_path(), data), "");
  EXPECT_EQ(data.resultSha256, sha256OfBytes(readText(d / "adult.dos3")));
  const std::string notice = "Run record not used: it was written for another result file.";
  // The notice is set directly, standing as one a loaded companion would have left.
  data.notice = notice;
  for (const bool compared : {false, true}) {
    // Comparing the run with itself as SameFile adds one page. The notice must then show once on
    // the run's page and once for each run on the comparison page, 3 in all.
    const ReportBytes bytes = renderReport(data, compared ? &data : nullptr, RunPairing::SameFile);
    writeTextFile(d / "page.pdf", bytes.pdf.toStdString());
    const std::string text = pdfText(d / "page.pdf");
    // Once on the run's page, and for either run on the comparison's.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), compared ? 2 : 1);
    std::size_t count = 0;
    for (std::size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) ++count;
    EXPECT_EQ(count, compared ? 3u : 1u) << text;
  }
}

// A described run: Morvek --phantom head.json, the shipped 16 cm head
// cylinder, over the fixture's doses. Its header still names the adult chest
// phantom (code 1), which is not the phantom that ran.
class DescribedReport : public ReportTool {
 protected:
  // The phantom's name as the page must print it.
  static constexpr const char* kName = "CTDI head phantom, PMMA, 16 cm diameter, 15 cm long";
  std::string description() const { return readText(fs::path(VELTARO_SOURCE_DIR) / "data" / "CTDI-Head.json"); }
  // The record's members naming head.json with the digest of `recorded`.
  static std::string members(const std::string& recorded, const std::string& regions) {
    return R"("options":{"threads":2,"phantom":"head.json"},"inputs":[{"file":"head.json","sha256":")" +
           sha256OfBytes(recorded) + R"("}],"regions":)" + regions + ",";
  }
  // The region table over the cylinder's own regions, from the doses as the
  // file holds them.
  static std::map<std::string, std::array<double, 3>> cylinderRegions(const fs::path& description) {
    auto phantom = std::make_unique<PhantomMap>();
    // The phantom is built from the description as the tool would build it, so the expected
    // regions follow the cylinder and not the chest boxes.
    buildDescribedPhantom(*phantom, readPhantomDescription(description.string()), description.string(), 0.25f);
    // Primary and scattered doses in file order: kind slowest, then slab, row and column fastest.
    // For example, kind 2, slab 1, row 1, column 1 lands at index 20 × 110 × 160 = 352,000.
    std::vector<double> values(std::size_t(2) * 20 * 110 * 160);
    for (int m = 1; m <= 2; ++m)
      for (int iz = 1; iz <= 20; ++iz)
        for (int iy = 1; iy <= 110; ++iy)
          for (int ia = 1; ia <= 160; ++ia)
            values[((std::size_t(m - 1) * 20 + std::size_t(iz - 1)) * 110 + std::size_t(iy - 1)) * 160 +
                   std::size_t(ia - 1)] = std::stod(fortranE93(fieldDose(m, ia, iz, iy)));
    // The phantom's region cells are combined with the three-digit doses, the same rounding
    // independentRegions applies.
    const RegionTable table = regionDoses(regionCells(*phantom), FileOrderDose<double>{values.data()});
    std::map<std::string, std::array<double, 3>> out;
    // Only the regions the phantom has, as the engine records them.
    for (int r = 0; r < kRegionCount; ++r) {
      const RegionDose& d = table[std::size_t(r)];
      // Regions the cylinder lacks, such as lung, are left out of the map altogether.
      if (d.present) out[std::string(kRegionNames[std::size_t(r)])] = {d.total.value, d.primary.value, d.scattered.value};
    }
    return out;
  }
  // The same one-time offscreen application setup as above, for tests that draw pictures.
  static void ensureApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "report_tool_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }
};

// The page's text with every run of blanks and line ends as one blank: a
// long line may be wrapped on the page.
std::string flattened(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

// The pixels of an axial map in the outline's grey (the dose colours run
// from white to red, the axes are black), in pixels of 1 mm.
std::vector<QPoint> outlinePixels(const QImage& map) {
  // Within the maps' reach about the axes' crossing, off the frame and the
  // captions.
  std::vector<QPoint> grey;
  // The window is ±180 pixels across and ±165 down from the image centre. Only the exact grey 128
  // counts, so white-to-red dose colours and black axes are never taken.
  const int cx = map.width() / 2, cy = map.height() / 2;
  for (int y = cy - 165; y <= cy + 165; ++y)
    for (int x = cx - 180; x <= cx + 180; ++x)
      if (map.pixel(x, y) == qRgb(128, 128, 128)) grey.push_back({x, y});
  return grey;
}

TEST_F(DescribedReport, NamedDrawnAndReCheckedAsItsOwnPhantom) {
  const std::string head = description();
  write("head.json", head);
  const auto cylinder = cylinderRegions(dir() / "head.json");
  const auto chest = independentRegions(fieldDose);
  // If the two tables agreed, the checks below could not tell which phantom the tool used.
  ASSERT_NE(cylinder.at("anterior")[0], chest.at("anterior")[0]) << "the fixture must tell the phantoms apart";
  auto withLung = cylinder;
  // A zero lung row for a phantom without lung must not make the table disagree.
  withLung["lung"] = {0, 0, 0};

  // The record's table over the cylinder's regions is used; one over the
  // chest phantom's regions is found to disagree with the result.
  const struct {
    const char* what;
    const std::map<std::string, std::array<double, 3>>* recorded;
    bool used;
  } cases[] = {{"cylinder's regions", &cylinder, true},
               {"cylinder's regions with an older engine's lung row of 0", &withLung, true},
               {"chest phantom's regions", &chest, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record names head.json with the digest of the bytes written above, so the description on
    // disk is the run's own.
    const fs::path result = writeParallelSet(members(head, regionsJson(*c.recorded, {0.01, 0.008, 0.002})));
    const Command report = run(quoted(result) + " -o " + quoted(dir() / "out"));
    ASSERT_EQ(report.status, 0) << report.output;
    if (c.used)
      EXPECT_EQ(report.output, "");
    else
      EXPECT_EQ(report.output.rfind("veltaro-report: Region table of adult.run.json not used: it disagrees with "
                                    "adult.dos3",
                                    0),
                0u)
          << report.output;
    std::string header;
    const CsvRows rows = readCsv(dir() / "out-regions.csv", header);
    // Whichever table was recorded, the CSV figures must be the cylinder's. Either the recorded
    // cylinder table is used, or the chest table is rejected and the tool computes the cylinder's.
    for (const char* region : {"centre", "anterior", "lateral", "soft_tissue"})
      EXPECT_NEAR(std::stod(rows.at(region)[0]), cylinder.at(region)[0], 1e-5 * cylinder.at(region)[0]) << region;
    // The recorded sigma appears only when the record's table was used.
    EXPECT_EQ(rows.at("anterior")[1], c.used ? "0.01" : "");
    EXPECT_EQ(rows.count("lung"), 0u) << "a PMMA cylinder has no lung";
    const std::string page = pdfText(dir() / "out.pdf");
    EXPECT_NE(flattened(page).find(std::string("Phantom: ") + kName + " (described in head.json)"), std::string::npos)
        << page;
    // The first "adult" on the page must be the start of a file name such as adult.dos3, so no
    // chest phantom's name is printed before it.
    EXPECT_EQ(page.find("adult"), page.find("adult.")) << "no chest phantom's name: " << page;
    EXPECT_EQ(page.find("not re-checked"), std::string::npos);
    EXPECT_NE(page.find(c.used ? "Region doses: from adult.run.json."
                               : "computed from adult.dos3 and the phantom "
                                 "description head.json"),
              std::string::npos)
        << page;
  }

  // The maps carry the cylinder's circle (160 mm across), not the chest's
  // body and lungs.
  ensureApplication();
  RunData data;
  ASSERT_EQ(loadRun(dir() / "adult.dos3", fs::path(REPORT_PATH).parent_path(), data), "");
  // loadRun yields the name with one trailing blank.
  EXPECT_EQ(data.outline.name, std::string(kName) + " ");
  const std::vector<QPoint> grey = outlinePixels(ReportPictures(data).axialMap(0).toImage());
  ASSERT_FALSE(grey.empty());
  QRect box(grey.front(), grey.front());
  for (const QPoint& p : grey) box = box.united(QRect(p, p));
  // One pixel per mm: a 160 mm circle spans 161 pixels inclusive. Each grey pixel must then lie
  // about 80 pixels from the box's centre.
  EXPECT_NEAR(box.width(), 161, 3);
  EXPECT_NEAR(box.height(), 161, 3);
  const QPointF centre = QRectF(box).center();
  for (const QPoint& p : grey) EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), 80, 3);
}

// A description that cannot be shown to be the run's: no chest phantom
// stands in for it (no chest name, no outline); the record's region table,
// which belongs to the result, is shown as recorded and marked so.
TEST_F(DescribedReport, ADescriptionNotTheRunsIsNotShown) {
  const std::string head = description();
  const auto cylinder = cylinderRegions(fs::path(VELTARO_SOURCE_DIR) / "data" / "CTDI-Head.json");
  const std::string regions = regionsJson(cylinder, {0.01, 0.008, 0.002});
  // A department's folders: the notice names the description by its path.
  const std::string deep = "phantoms of the radiology department, physics group/2026 chest and head series/head.json";
  std::string deepMembers = members(head, regions);
  // "\"head.json\"" is 11 characters. Every quoted mention, in both options and inputs, is
  // replaced, so the record names the deep path throughout.
  for (std::size_t at; (at = deepMembers.find("\"head.json\"")) != std::string::npos;)
    deepMembers.replace(at, 11, "\"" + deep + "\"");
  const struct {
    const char* what;
    std::string onDisk;   // "" none
    std::string members;  // of the record
    std::string why;
    std::string file = "head.json";  // where the description lies
  } cases[] = {
      {"missing", "", members(head, regions),
       "the phantom description head.json, named in adult.run.json, is neither beside adult.dos3 nor in "},
      {"changed after the run", head + " ", members(head, regions),
       "the phantom description head.json is not the one the run read (its SHA-256 is not the one in "
       "adult.run.json)"},
      {"no digest recorded", head, R"("options":{"phantom":"head.json"},"inputs":[],"regions":)" + regions + ",",
       "adult.run.json names no digest of its phantom description head.json"},
      {"changed, in a deep folder", head + " ", deepMembers,
       "the phantom description " + deep +
           " is not the one the run read (its SHA-256 is not the one in "
           "adult.run.json)",
       deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases' descriptions are removed first, so only this case's file is on disk.
    fs::remove(dir() / "head.json");
    fs::remove_all(dir() / "phantoms of the radiology department, physics group");
    if (!c.onDisk.empty()) {
      // The description's folders are created as needed, which matters for the deep path.
      fs::create_directories((dir() / c.file).parent_path());
      write(c.file, c.onDisk);
    }
    const fs::path result = writeParallelSet(c.members);
    const Command report = run(quoted(result) + " -o " + quoted(dir() / "out"));
    ASSERT_EQ(report.status, 0) << report.output;
    EXPECT_EQ(std::count(report.output.begin(), report.output.end(), '\n'), 1) << report.output;
    // The report is still made, with one notice line that first says why the phantom is not shown.
    EXPECT_EQ(report.output.rfind("veltaro-report: Phantom of the run not shown: " + c.why, 0), 0u) << report.output;
    EXPECT_NE(report.output.find("the region table of adult.run.json is shown as recorded, not re-checked against "
                                 "adult.dos3."),
              std::string::npos)
        << report.output;
    std::string header;
    // The record's table is shown as recorded, with its sigma, though it cannot be re-checked.
    EXPECT_EQ(readCsv(dir() / "out-regions.csv", header).at("anterior")[1], "0.01");
    const std::string page = pdfText(dir() / "out.pdf");
    EXPECT_NE(flattened(page).find(flattened("Phantom: described in " + c.file + " (not read)")), std::string::npos)
        << page;
    EXPECT_EQ(page.find("adult"), page.find("adult.")) << "no chest phantom's name: " << page;
    EXPECT_NE(page.find("Region doses: from adult.run.json, not re-checked against adult.dos3."), std::string::npos)
        << page;
    // The regions as the description defines them, never the chest phantoms' boxes.
    EXPECT_NE(flattened(page).find(flattened("centre, anterior, lateral as " + c.file +
                                             " defines them (not read, so "
                                             "not shown)")),
              std::string::npos)
        << page;
    // The chest phantom's box wording for the centre must not appear, since the description's own
    // regions could not be read.
    EXPECT_EQ(page.find("|X|, |Z| < 1 cm"), std::string::npos) << page;
    // The notice, whole, within the page's margins: nothing drawn in the
    // right margin of the lower part of any page (the legend, the notices,
    // the provenance; the maps above reach the edge by design).
    EXPECT_NE(flattened(page).find(flattened("Phantom of the run not shown: " + c.why)), std::string::npos) << page;
    ensureApplication();
    const QImage pages(QString::fromStdString((dir() / "out.png").string()));
    ASSERT_FALSE(pages.isNull());
    int inked = 0;
    for (int y = 0; y < pages.height(); ++y)
      for (int x = pages.width() - 25; x < pages.width(); ++x)
        inked += y % 1131 >= 850 && y % 1131 < 1125 && qGray(pages.pixel(x, y)) < 250;
    EXPECT_EQ(inked, 0) << "pixels drawn in the right margin";

    RunData data;
    ASSERT_EQ(loadRun(result, fs::path(REPORT_PATH).parent_path(), data), "");
    // A description that was not read gives no outline on the map at all.
    EXPECT_TRUE(outlinePixels(ReportPictures(data).axialMap(0).toImage()).empty()) << "no outline is drawn";
  }

  // Without a region table in the record there is nothing to show.
  fs::remove(dir() / "head.json");
  // With an empty region table and no readable description there is nothing to put in the table,
  // so the whole report is refused.
  const fs::path result = writeParallelSet(members(head, "[]"));
  const Command report = run(quoted(result) + " -o " + quoted(dir() / "out2"));
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.output.find("no region table: the phantom description head.json"), std::string::npos)
      << report.output;
  // A refusal writes nothing, not even the PDF.
  EXPECT_FALSE(fs::exists(dir() / "out2.pdf"));
}

// --air-kerma K: every region figure also in mGy (figure x K, its sigma
// likewise) on the page and in the CSV; anything but a finite number above 0
// is refused before anything is written.
TEST_F(ReportTool, AirKermaGivesTheRegionDosesInMilligray) {
  const auto expected = independentRegions(fieldDose);
  const fs::path result = writeParallelSet(R"("regions":)" + regionsJson(expected, {0.01, 0.008, -1}) + ",");
  const struct {
    const char* argument;
    // Zero, negative, infinite, NaN, overflowing, unit-suffixed, empty and non-numeric values are
    // all refused.
    std::optional<double> kerma;  // nothing: refused
  } cases[] = {{"20", 20.0}, {"2.5e1", 25.0}, {"0.5", 0.5},  {"0", {}}, {"-3", {}}, {"inf", {}},
               {"nan", {}},  {"1e999", {}},   {"20mGy", {}}, {"", {}},  {"abc", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Earlier outputs are removed first, so a refused case cannot pass on a file an earlier case
    // left behind.
    for (const char* ending : {"-regions.csv", ".pdf", ".png"}) fs::remove(dir() / (std::string("k") + ending));
    const Command report = run(quoted(result) + " -o " + quoted(dir() / "k") + " --air-kerma '" + c.argument + "'");
    if (!c.kerma) {
      EXPECT_EQ(report.status, 1) << report.output;
      EXPECT_EQ(report.output.rfind("veltaro-report: ", 0), 0u) << report.output;
      // The first line of the message must name the option.
      EXPECT_NE(report.output.substr(0, report.output.find('\n')).find("--air-kerma"), std::string::npos)
          << report.output;
      EXPECT_FALSE(fs::exists(dir() / "k-regions.csv"));
      EXPECT_FALSE(fs::exists(dir() / "k.pdf"));
      continue;
    }
    ASSERT_EQ(report.status, 0) << report.output;
    std::string header;
    const CsvRows rows = readCsv(dir() / "k-regions.csv", header);
    EXPECT_EQ(header,
              "region,total,total_sd,primary,primary_sd,scattered,scattered_sd,total_mgy,total_sd_mgy,primary_mgy,"
              "primary_sd_mgy,scattered_mgy,scattered_sd_mgy");
    for (const auto& [region, fields] : rows) {
      ASSERT_EQ(fields.size(), 12u) << region;
      for (int k = 0; k < 6; ++k) {
        // An empty figure, such as the null scattered sigma, stays empty in its mGy column too.
        if (fields[std::size_t(k)].empty()) {
          EXPECT_EQ(fields[std::size_t(k) + 6], "") << region << " " << k;
          continue;
        }
        // The mGy column is the figure times K. For example, a total of 0.5 with K = 20 gives 10
        // mGy, checked to 1e-5 relative.
        const double mgy = std::stod(fields[std::size_t(k)]) * *c.kerma;
        EXPECT_NEAR(std::stod(fields[std::size_t(k) + 6]), mgy, 1e-5 * mgy) << region << " " << k;
      }
    }
    // The page: the centre's total in mGy beside its per cent, and where it comes from.
    RegionFigure centre{expected.at("centre")[0], 0.01};
    const std::string page = pdfText(dir() / "k.pdf");
    // The expected page text comes from the same formatter the tool uses, with the centre's total
    // and its sigma of 0.01.
    EXPECT_NE(page.find(milligrayText(centre, *c.kerma)), std::string::npos) << milligrayText(centre, *c.kerma) << page;
    EXPECT_NE(page.find("Region doses in mGy: per cent / 100 × " + csvNumber(*c.kerma) + " mGy"), std::string::npos)
        << page;
  }
  // Without the option the CSV is as it always was.
  ASSERT_EQ(run(quoted(result) + " -o " + quoted(dir() / "plain")).status, 0);
  std::string header;
  // Without the option only the six figure columns remain, and the header has no mGy names.
  EXPECT_EQ(readCsv(dir() / "plain-regions.csv", header).at("centre").size(), 6u);
  EXPECT_EQ(header, "region,total,total_sd,primary,primary_sd,scattered,scattered_sd");
}

}  // namespace
