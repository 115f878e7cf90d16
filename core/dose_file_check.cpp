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

// Value `n` after the header: the field of the engine's own layout when its
// line is one (a negative field touches its neighbour, so words would not
// find it), otherwise the word with that index.
bool findValue(std::string_view text, std::size_t n, Word& word) {
  constexpr std::size_t perLine = kDoseLateral;
  const int line = resultHeaderLines + 1 + int(n / perLine);
  const std::size_t start = skipLines(text, line - 1);
  const std::size_t end = text.find('\n', start);
  std::string_view content = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  if (content.size() == perLine * kDoseField.width) {
    std::string_view field = content.substr((n % perLine) * kDoseField.width, kDoseField.width);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    word.text = field;
    word.line = line;
    return true;
  }
  return findWord(text, n, word);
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

std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t largest, std::string_view kind,
                          std::string& bytes) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "no such file";
  if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return "cannot be read";
  if (size > largest) return "is too large to be " + std::string(kind) + " (" + grouped(size) + " bytes)";
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot be opened";
  bytes.assign(std::size_t(size), '\0');
  file.read(bytes.data(), std::streamsize(size));
  bytes.resize(std::size_t(file.gcount()));
  return {};
}

std::string readValuesStrictly(std::string_view text, double* out, const StrictValues& rules) {
  if (!parseResultHeader(text)) return "the header (the first 7 lines) cannot be read";
  std::size_t unreadable = 0;
  const std::size_t filled =
      parseDoseValues(text.substr(skipLines(text, resultHeaderLines)), out, rules.count, &unreadable);
  std::fill(out + filled, out + rules.count, 0.0);
  const std::string what = rules.what;
  Word word;
  if (unreadable > 0 && findUnreadableWord(text, word))
    return "line " + std::to_string(word.line) + ": \"" + std::string(word.text) + "\" is not a number";
  if (filled < rules.count)
    return "ends after " + grouped(filled) + " of " + grouped(rules.count) + " " + what + " values";
  if (unreadable > 0) return grouped(unreadable) + " " + what + " values are not numbers";
  if (findWord(text, rules.count, word))
    return "line " + std::to_string(word.line) + ": text after the " + grouped(rules.count) + " " + what + " values";
  for (std::size_t n = 0; n < rules.count; ++n) {
    // The engine holds every value as a 4-byte float.
    const bool finite = std::fabs(out[n]) <= std::numeric_limits<float>::max();
    if (!finite || (rules.nonNegative && out[n] < 0.0)) {
      findValue(text, n, word);
      return "line " + std::to_string(word.line) + ": \"" + std::string(word.text) + "\" is not a " +
             (finite ? "number from 0 up" : "finite number");
    }
  }
  return {};
}

std::string checkDoseTextStrictly(std::string_view text, DoseCube& cube) {
  std::string problem = readValuesStrictly(text, cube.fileOrderBegin(), {DoseCube::valuesInFile, false, "dose"});
  cube.computeTotal();
  return problem;
}

std::string readDoseFileStrictly(const std::filesystem::path& path, std::string& text, DoseCube& cube) {
  if (std::string problem = readWholeFile(path, largestDoseFile, "a result file", text); !problem.empty())
    return problem;
  return checkDoseTextStrictly(text, cube);
}
