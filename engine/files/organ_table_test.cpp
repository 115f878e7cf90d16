// The organ table: the exact text readers and spreadsheets take in, rows
// that read back, and refusals that name the line of the row at fault.
#include "organ_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "expect_input_error.h"

namespace {

const std::string kHeader = std::string(kOrganTableHeader) + "\n";

// Rows whose numbers already have no more digits than the table keeps.
std::vector<OrganRow> shortRows() {
  return {{7, "Lung", 1001.25, 0.0123457, 0.000123, 12.3457, 0.123},
          {12, "Bone, cortical", 234.5, 4.5e-05, 4.57e-07, 3.5, 0.0346},
          {-1, "say \"ah\"\nnow", 0, 0, 0, 0, 0},
          {3, "", 1e6, 1.5, 0.5, 2, 0.01}};
}

}  // namespace

// Values to 6 significant digits, deviations to 3, the shortest form of
// each; names quoted (quotes doubled) only when they hold a comma, a quote or
// a line break.
TEST(OrganTable, TextHoldsTheHeaderRoundedNumbersAndQuotedNames) {
  const std::vector<OrganRow> rows = {
      {7, "Lung", 1001.2345, 0.012345678, 0.00012345, 12.3456789, 0.12345},
      {12, "Bone, cortical", 234.5, 4.56789e-3, 4.5678e-5, 3.456789, 0.034567},
      {3, "Marrow \"red\"\nline", 1234567, 0, 0, 0, 0},
  };
  EXPECT_EQ(organTableCsv(rows),
            "id,organ,mass_g,ev_per_history,ev_per_history_sd,percent_air_kerma,percent_air_kerma_sd\n"
            "7,Lung,1001.23,0.0123457,0.000123,12.3457,0.123\n"
            "12,\"Bone, cortical\",234.5,0.00456789,4.57e-05,3.45679,0.0346\n"
            "3,\"Marrow \"\"red\"\"\nline\",1.23457e+06,0,0,0,0\n");
  EXPECT_EQ(organTableCsv({}), kHeader);
}

TEST(OrganTable, ReadsBackWhatIsWritten) {
  EXPECT_EQ(parseOrganTableCsv("organs.csv", organTableCsv(shortRows())), shortRows());
  EXPECT_TRUE(parseOrganTableCsv("organs.csv", kHeader).empty());
}

// A table a spreadsheet saved again: byte order mark, CR LF, a blank line,
// blanks around numbers, quoted numbers, no line end after the last row.
TEST(OrganTable, ReadsATableSavedElsewhere) {
  const std::string text = "\xEF\xBB\xBF" + std::string(kOrganTableHeader) +
                           "\r\n"
                           "7, Lung ,\"1001.25\", 0.0123457 ,0.000123,12.3457,0.123\r\n"
                           "\r\n"
                           "12,\"Bone, cortical\",234.5,4.5e-05,4.57e-07,3.5,0.0346\r";
  const auto rows = parseOrganTableCsv("organs.csv", text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].organ, " Lung ");  // a name is taken as it stands
  EXPECT_EQ(rows[0].massG, 1001.25);
  EXPECT_EQ(rows[0].evPerHistory, 0.0123457);
  EXPECT_EQ(rows[1], shortRows()[1]);
}

TEST(OrganTable, RefusalsNameTheLineAndTheReason) {
  const std::string row = "7,Lung,1,2,3,4,5\n";
  const struct {
    const char* name;
    std::string text;
    int line;
    const char* problem;
  } cases[] = {
      {"empty", "", 0, "the table is empty"},
      {"another header", "id,name,mass_g,ev_per_history,ev_per_history_sd,percent_air_kerma,percent_air_kerma_sd\n", 1,
       "the first line must be the header id,organ,"},
      {"header with a further column", std::string(kOrganTableHeader) + ",note\n", 1, "the first line must be"},
      {"no header", row, 1, "the first line must be the header"},
      {"six fields", kHeader + "7,Lung,1,2,3,4\n", 2, "a row must hold 7 fields"},
      {"eight fields", kHeader + row + "8,Liver,1,2,3,4,5,6\n", 3, "not 8"},
      {"quote not closed", kHeader + "7,\"Lung,1,2,3,4,5\n" + row, 2, "a quoted field is not closed"},
      {"text after a quote", kHeader + "7,\"Lung\"s,1,2,3,4,5\n", 2, "text follows the closing quote"},
      {"quote inside a field", kHeader + "7,Lu\"ng,1,2,3,4,5\n", 2, "a quote inside a field"},
      {"id not whole", kHeader + "7.5,Lung,1,2,3,4,5\n", 2, "id: \"7.5\" is not a whole number"},
      {"id beyond an int", kHeader + "4294967296,Lung,1,2,3,4,5\n", 2, "id: \"4294967296\" is not a whole number"},
      {"number not read", kHeader + "7,Lung,1,2,3,4,5x\n", 2, "percent_air_kerma_sd: \"5x\" is not a number"},
      {"number missing", kHeader + "7,Lung,,2,3,4,5\n", 2, "mass_g: \"\" is not a number"},
      {"not finite", kHeader + "7,Lung,1,nan,3,4,5\n", 2, "ev_per_history is not a finite number"},
      {"infinite", kHeader + "7,Lung,1,2,3,inf,5\n", 2, "percent_air_kerma is not a finite number"},
      {"negative mass", kHeader + "7,Lung,-1,2,3,4,5\n", 2, "mass_g is negative"},
      {"negative deviation", kHeader + "7,Lung,1,2,-3,4,5\n", 2, "ev_per_history_sd is negative"},
      {"id twice", kHeader + row + "8,Liver,1,2,3,4,5\n" + row, 4, "the id 7 is given twice"},
      {"line after a name of two lines", kHeader + "8,\"Left\nlung\",1,2,3,4,5\n" + "7,Lung,1,x,3,4,5\n", 4,
       "ev_per_history: \"x\" is not a number"},
  };
  for (const auto& c : cases)
    expectInputError([&] { parseOrganTableCsv("organs.csv", c.text); }, "organs.csv", c.line, c.problem, c.name);
}

// The writer refuses the rows the reader would refuse, rather than writing
// a table no reader takes.
TEST(OrganTable, WriterRefusesRowsThatWouldNotReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<OrganRow> rows;
  } cases[] = {
      {"mass not a number", {{1, "Lung", nan, 1, 0, 1, 0}}},
      {"dose not finite", {{1, "Lung", 1, 1, 0, inf, 0}}},
      {"negative deviation", {{1, "Lung", 1, 1, 0, 1, -0.1}}},
      {"id twice", {{1, "Lung", 1, 1, 0, 1, 0}, {1, "Liver", 1, 1, 0, 1, 0}}},
  };
  for (const auto& c : cases) EXPECT_THROW(organTableCsv(c.rows), std::invalid_argument) << c.name;
}
