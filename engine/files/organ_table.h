#pragma once
// The organ table of a voxel world's run as CSV: a header line, then one row
// per organ, "\n" ended:
//
//   id,organ,mass_g,ev_per_history,ev_per_history_sd,percent_air_kerma,percent_air_kerma_sd
//   7,Lung,1001.23,0.0123457,0.000123,12.3457,0.123
//   12,"Bone, cortical",234.5,0.00456789,4.57e-05,3.45679,0.0346
//
// An organ name is quoted (a quote inside doubled) when it holds a comma, a
// quote or a line break. Values are written to 6 significant digits and
// their standard deviations to 3: a statistical uncertainty is known to a
// few per cent of itself at best, so further digits would only be noise,
// while 6 digits keep the values' rounding far below any uncertainty a run
// reaches. Numbers are written in the shortest form of those digits ("0.1",
// "1.5e-05"), with '.' as the decimal point whatever the locale.
#include <string>
#include <string_view>
#include <vector>

struct OrganRow {
  int id = 0;                    // the organ's label in the voxel world
  std::string organ;             // its name
  double massG = 0;              // its mass in g
  double evPerHistory = 0;       // energy imparted per history, in eV
  double evPerHistorySd = 0;     // its standard deviation
  double percentAirKerma = 0;    // mean dose, in per cent of the in-air kerma
  double percentAirKermaSd = 0;  // its standard deviation
  bool operator==(const OrganRow&) const = default;
};

// The header line, without its line end.
inline constexpr std::string_view kOrganTableHeader =
    "id,organ,mass_g,ev_per_history,ev_per_history_sd,percent_air_kerma,percent_air_kerma_sd";

// The whole table as text. Throws std::invalid_argument, naming the organ,
// for a number that is not finite, a negative mass or standard deviation, or
// an id given twice: rows the reader below would refuse.
std::string organTableCsv(const std::vector<OrganRow>& rows);

// Reads a table as organTableCsv writes it, also with CR LF line ends, a
// UTF-8 byte order mark, blank lines, and blanks around the numbers. Throws
// InputError naming `name`, the line and the reason for a first line other
// than the header, a row of another number of fields, a quoted field not
// closed or followed by text, a number that does not read or is not finite,
// a negative mass or standard deviation, or an id given twice.
std::vector<OrganRow> parseOrganTableCsv(const std::string& name, std::string_view text);
