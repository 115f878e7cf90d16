#include "result_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "number_scan.h"

namespace {

// Splits off the next line (without its CR LF or LF); false at the end of the text.
bool nextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t end = text.find('\n');
  line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// Free format: the first number of the line after any blanks; the rest of
// the line is ignored.
bool leadingNumber(std::string_view line, double& value) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  return scanNumber(p, end, value);
}

bool nextNumberLine(std::string_view& text, double& value) {
  std::string_view line;
  return nextLine(text, line) && leadingNumber(line, value);
}

}  // namespace

std::optional<ResultHeader> parseResultHeader(std::string_view text) {
  ResultHeader header;
  double code = 0.0;
  std::string_view spectrum;
  if (!nextNumberLine(text, code) || !nextNumberLine(text, header.lungDensity) || !nextLine(text, spectrum) ||
      !nextNumberLine(text, header.focusDistance) || !nextNumberLine(text, header.beamWidthRotation) ||
      !nextNumberLine(text, header.beamWidthAxial) || !nextNumberLine(text, header.historyCount))
    return std::nullopt;
  // The code is stored as a whole number; anything out of the int range
  // simply names no known phantom.
  header.phantomCode = (code >= -1e9 && code <= 1e9) ? int(code < 0 ? code - 0.5 : code + 0.5) : 0;
  header.spectrumLine = std::string(spectrum);
  return header;
}

std::optional<ResultHeader> readResultHeader(const std::filesystem::path& path) {
  // Opening a named pipe would wait for a writer; only a file is read.
  if (checkResultFile(path).kind != ResultFileKind::File) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Seven short lines: a few hundred bytes are plenty, even with long lines.
  std::string text(4096, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(file.gcount()));
  return parseResultHeader(text);
}

namespace {

constexpr std::size_t fieldWidth = 9;
constexpr std::size_t layoutLineChars = DoseCube::columns * fieldWidth;

// One word or fixed field as a whole number, blanks around it allowed.
bool wholeNumber(const char* p, const char* end, double& value) {
  while (p != end && isValueSeparator(*p)) ++p;
  if (!scanNumber(p, end, value)) return false;
  while (p != end && isValueSeparator(*p)) ++p;
  return p == end;
}

}  // namespace

std::size_t parseDoseValues(std::string_view text, double* out, std::size_t count, std::size_t* unreadable) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::size_t stored = 0;
  std::size_t bad = 0;
  auto store = [&](const char* from, const char* to) {
    double value;
    if (wholeNumber(from, to, value)) {
      out[stored++] = value;
    } else {
      out[stored++] = 0.0;
      ++bad;
    }
  };
  while (stored < count && p != end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    const char* contentEnd = lineEnd != p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    if (std::size_t(contentEnd - p) == layoutLineChars && count - stored >= DoseCube::columns) {
      // The engine's own line: an unreadable field (asterisks of an
      // overflow, say) costs that field alone, never its neighbours.
      for (const char* field = p; field != contentEnd; field += fieldWidth) store(field, field + fieldWidth);
    } else {
      const char* q = p;
      while (stored < count) {
        while (q != contentEnd && isValueSeparator(*q)) ++q;
        if (q == contentEnd) break;
        const char* word = q;
        while (q != contentEnd && !isValueSeparator(*q)) ++q;
        store(word, q);
      }
    }
    p = lineEnd == end ? end : lineEnd + 1;
  }
  if (unreadable) *unreadable = bad;
  return stored;
}

std::size_t skipLines(std::string_view text, int lines) {
  std::size_t position = 0;
  for (int n = 0; n < lines && position < text.size(); ++n) {
    const std::size_t end = text.find('\n', position);
    position = end == std::string_view::npos ? text.size() : end + 1;
  }
  return position;
}

ResultFileCheck checkResultFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  ResultFileCheck check;
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      check.size = std::filesystem::file_size(path, error);
      check.kind = !error && check.size > largestResultFileBytes ? ResultFileKind::TooLarge : ResultFileKind::File;
      break;
    case std::filesystem::file_type::directory:
      check.kind = ResultFileKind::Directory;
      break;
    case std::filesystem::file_type::fifo:
      check.kind = ResultFileKind::Fifo;
      break;
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none:
      check.kind = ResultFileKind::Missing;
      break;
    default:
      check.kind = ResultFileKind::OtherKind;
      break;
  }
  return check;
}

std::string describeResultFileCheck(const ResultFileCheck& check) {
  switch (check.kind) {
    case ResultFileKind::File:
      return "is a file";
    case ResultFileKind::Missing:
      return "no such file";
    case ResultFileKind::Directory:
      return "is a directory, not a file";
    case ResultFileKind::Fifo:
      return "is a named pipe (FIFO), not a file";
    case ResultFileKind::OtherKind:
      return "is a device or socket, not a file";
    case ResultFileKind::TooLarge:
      return "is " + std::to_string(check.size) + " bytes long, far more than a result file's " +
             std::to_string(resultFileLayoutBytes) + "; it is not read";
  }
  return "cannot be read";
}

DoseLoad loadDoseCube(std::string_view fileText, DoseCube& cube) {
  double* values = cube.fileOrderBegin();
  DoseLoad load;
  const std::size_t filled = parseDoseValues(fileText.substr(skipLines(fileText, resultHeaderLines)), values,
                                             DoseCube::valuesInFile, &load.unreadable);
  load.read = filled - load.unreadable;
  std::fill(values + filled, values + DoseCube::valuesInFile, 0.0);
  cube.computeTotal();
  return load;
}

DoseLoad loadResultFile(const std::filesystem::path& path, DoseCube& cube, std::string* bytes) {
  const ResultFileCheck check = checkResultFile(path);
  std::string text;
  if (check.kind == ResultFileKind::File) {
    std::ifstream file(path, std::ios::binary);
    if (file && check.size > 0) {
      text.resize(std::size_t(check.size));
      file.read(text.data(), std::streamsize(check.size));
      text.resize(std::size_t(file.gcount()));
    }
  }
  DoseLoad load = loadDoseCube(text, cube);
  load.file = check;
  if (bytes) *bytes = std::move(text);
  return load;
}
