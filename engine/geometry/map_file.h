#pragma once
// The code maps of the phantoms: one line a row, one digit a cell.
#include <string_view>

#include "input_file.h"
#include "text_io.h"

// Fails `file` for the cell at `column` of map row `row`, which holds no code
// it takes: the message names the cell, what it holds and then `expected`.
[[noreturn]] void failMapCell(const InputFile& file, std::string_view line, int row, int column,
                              std::string_view expected);

// The code of the cell at `column` of map row `row`: one I1 field, where a
// blank, or a line that ends early, reads as 0. One that `accepts` refuses
// fails the file (failMapCell).
template <class Accepts>
int readMapCode(const InputFile& file, std::string_view line, int row, int column, Accepts accepts,
                std::string_view expected) {
  int code = 0;
  if (readIntegerField(line, column, 1, code) != NumberStatus::Ok || !accepts(code))
    failMapCell(file, line, row, column, expected);
  return code;
}
