#include "phantom_description.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "input_error.h"
#include "input_file.h"
#include "map_file.h"
#include "result_layout.h"
#include "text_io.h"

namespace {

std::string_view withoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string describedPath(const std::string& descriptionPath, const std::string& name) {
  const std::filesystem::path file(name);
  if (file.is_absolute()) return name;
  const std::filesystem::path directory = std::filesystem::path(descriptionPath).parent_path();
  return directory.empty() ? name : (directory / file).string();
}

DescribedCodes describedCodes(const PhantomDescription& d) {
  DescribedCodes codes;
  for (int slab = 1; slab <= 3; ++slab)
    for (int code = 0; code <= 9; ++code) {
      const std::string& name = d.slabs[slab - 1].codeMaterial[code];
      if (name.empty()) continue;
      int tissue = kTissueAir;
      for (size_t i = 0; i < d.materials.size(); ++i)
        if (d.materials[i].name == name) tissue = static_cast<int>(i) + 1;
      codes.tissue[slab][code] = tissue;
    }
  return codes;
}

void buildDescribedPhantom(PhantomMap& phantom, const PhantomDescription& d, const std::string& descriptionPath,
                           float lungDensity) {
  phantom = PhantomMap{};
  phantom.described = true;
  phantom.regionDiscs = d.regionDiscs;
  phantom.chestBoxes = d.chestBoxes;
  phantom.width = d.width;
  phantom.halfWidth = d.width / 2.0f;
  phantom.depth = d.depth;
  phantom.halfDepth = d.depth / 2.0f;
  phantom.length = d.length;
  phantom.halfLength = d.length / 2.0f;
  const int nx = static_cast<int>(d.columnWidths.size());
  const int ny = static_cast<int>(d.rowWidths.size());
  phantom.columns.count = nx;
  for (int i = 1; i <= nx; ++i) phantom.columns.width[i] = d.columnWidths[static_cast<size_t>(i - 1)];
  phantom.rows.count = ny;
  for (int i = 1; i <= ny; ++i) phantom.rows.width[i] = d.rowWidths[static_cast<size_t>(i - 1)];
  phantom.slabs.count = 3;
  for (int i = 1; i <= 3; ++i) phantom.slabs.width[i] = d.slabs[static_cast<size_t>(i - 1)].thickness;
  buildEdges(phantom.columns, phantom.width);
  buildEdges(phantom.rows, phantom.depth);
  buildEdges(phantom.slabs, phantom.length);

  // The map codes of slab 2's cross-section; every slab shares the outline.
  std::vector<int> mapCode(static_cast<size_t>((nx + 1) * (ny + 1)), 0);
  auto codeAt = [&](int column, int row) -> int& { return mapCode[static_cast<size_t>(row * (nx + 1) + column)]; };
  if (d.cylinder) {
    // A cell belongs to the cylinder when its centre does.
    const double radius = d.cylinder->diameter / 2.0;
    for (int row = 1; row <= ny; ++row)
      for (int column = 1; column <= nx; ++column) {
        const double x =
            0.5 * (double(phantom.columns.edge[column - 1]) + phantom.columns.edge[column]) - 0.5 * d.width;
        const double y = 0.5 * (double(phantom.rows.edge[row - 1]) + phantom.rows.edge[row]) - 0.5 * d.depth;
        codeAt(column, row) = x * x + y * y <= radius * radius ? d.cylinder->inside : d.cylinder->outside;
      }
  } else {
    const DescribedSlab& defined = d.slabs[0];
    InputFile file(describedPath(descriptionPath, d.mapFile));
    const auto defines = [&](int c) { return c >= 0 && c <= 9 && !defined.codeMaterial[size_t(c)].empty(); };
    const std::string notDefined = ", not a code that " + d.file + " defines";
    for (int row = 1; row <= ny; ++row) {
      const std::string_view line = file.nextLine("row " + std::to_string(row) + " of " + std::to_string(ny));
      for (int column = 1; column <= nx; ++column)
        codeAt(column, row) = readMapCode(file, line, row, column, defines, notDefined);
      // A map wider than its grid would be cut without a word.
      const std::string_view rest = withoutTrailingBlanks(line);
      if (static_cast<int>(rest.size()) > nx)
        file.fail("row " + std::to_string(row) + " has more than the " + std::to_string(nx) +
                  " columns that \"columns\" gives: column " + std::to_string(nx + 1) + " holds the character '" +
                  std::string(1, rest[static_cast<size_t>(nx)]) + "'");
    }
    while (const auto extra = file.nextLineIfAny())
      if (!withoutTrailingBlanks(*extra).empty())
        file.fail("the map has more than the " + std::to_string(ny) + " rows that \"rows\" gives: row " +
                  std::to_string(file.lineNumber()) + " holds codes");
  }

  const DescribedCodes codes = describedCodes(d);
  for (int slab = 1; slab <= 3; ++slab)
    for (int row = 1; row <= ny; ++row)
      for (int column = 1; column <= nx; ++column)
        phantom.code[row][slab][column] = static_cast<int8_t>(codes.tissue[slab][codeAt(column, row)]);

  phantom.density[0] = 0.0f;
  for (size_t i = 0; i < d.materials.size(); ++i)
    phantom.density[i + 1] = d.materials[i].densityFromLung ? lungDensity : d.materials[i].density;
  phantom.density[kTissueAir] = d.air.density;
}
