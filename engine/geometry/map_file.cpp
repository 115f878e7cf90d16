#include "map_file.h"

#include <string>

void failMapCell(const InputFile& file, std::string_view line, int row, int column, std::string_view expected) {
  const std::string shown = column <= static_cast<int>(line.size())
                                ? "the character '" + std::string(1, line[static_cast<size_t>(column - 1)]) + "'"
                                : std::string("nothing (the line is too short)");
  file.fail("column " + std::to_string(column) + " (row " + std::to_string(row) + ") holds " + shown +
            std::string(expected));
}
