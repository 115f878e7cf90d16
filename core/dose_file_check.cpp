#include "dose_file_check.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include "number_scan.h"
#include "result_reader.h"

namespace {

// A result file has a fixed size of about 6.3 MB; anything far larger is
// not one, and is not read into memory.
constexpr std::uintmax_t largestDoseFile = 64u << 20;

std::string grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// A blank-separated word of the dose block and the 1-based line it stands on.
struct Word {
  std::string_view text;
  int line = 0;
};

// The first word after the header, counted from 0, for which
// `wanted(index, word)` holds, and the 1-based line it stands on.
template <class Wanted>
bool findWordWhere(std::string_view text, Word& word, Wanted&& wanted) {
  std::size_t position = skipLines(text, resultHeaderLines);
  int line = resultHeaderLines + 1;
  std::size_t index = 0;
  while (position < text.size()) {
    const char c = text[position];
    if (isValueSeparator(c)) {
      if (c == '\n') ++line;
      ++position;
      continue;
    }
    std::size_t end = position;
    while (end < text.size() && !isValueSeparator(text[end])) ++end;
    if (wanted(index, text.substr(position, end - position))) {
      word.text = text.substr(position, std::min<std::size_t>(end - position, 24));
      word.line = line;
      return true;
    }
    ++index;
    position = end;
  }
  return false;
}

// The word with index `wanted` after the header; nothing when the text has
// fewer words.
bool findWord(std::string_view text, std::size_t wanted, Word& word) {
  return findWordWhere(text, word, [wanted](std::size_t index, std::string_view) { return index == wanted; });
}

// The first word after the header that is not wholly one number.
bool findUnreadableWord(std::string_view text, Word& word) {
  return findWordWhere(text, word, [](std::size_t, std::string_view w) {
    const char* p = w.data();
    double value;
    return !scanNumber(p, w.data() + w.size(), value) || p != w.data() + w.size();
  });
}

}  // namespace

std::string readDoseFileStrictly(const std::filesystem::path& path, std::string& text, DoseCube& cube) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "no such file";
  if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return "cannot be read";
  if (size > largestDoseFile) return "is too large to be a result file (" + grouped(size) + " bytes)";

  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot be opened";
  text.assign(std::size_t(size), '\0');
  file.read(text.data(), std::streamsize(size));
  text.resize(std::size_t(file.gcount()));
  if (!parseResultHeader(text)) return "the header (the first 7 lines) cannot be read";

  const DoseLoad load = loadDoseCube(text, cube);
  Word word;
  if (load.unreadable > 0 && findUnreadableWord(text, word))
    return "line " + std::to_string(word.line) + ": \"" + std::string(word.text) + "\" is not a number";
  if (load.read + load.unreadable < DoseCube::valuesInFile)
    return "ends after " + grouped(load.read + load.unreadable) + " of " + grouped(DoseCube::valuesInFile) +
           " dose values";
  if (load.unreadable > 0) return grouped(load.unreadable) + " dose values are not numbers";
  if (findWord(text, DoseCube::valuesInFile, word))
    return "line " + std::to_string(word.line) + ": text after the " + grouped(DoseCube::valuesInFile) + " dose values";
  const double* values = cube.fileOrderBegin();
  for (std::size_t n = 0; n < DoseCube::valuesInFile; ++n)
    // The engine holds every value as a 4-byte float.
    if (!(std::fabs(values[n]) <= std::numeric_limits<float>::max())) {
      findWord(text, n, word);
      return "line " + std::to_string(word.line) + ": \"" + std::string(word.text) + "\" is not a finite number";
    }
  return {};
}
