#pragma once
// The lines of a shipped text file, each checked to end in CR LF (tests and the
// table printers read the committed files through it).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ShippedFile {
  std::vector<std::string> lines;  // without the CR LF
  bool crlfThroughout = true;      // every line, the last included, ends in CR LF
};

inline ShippedFile readShippedFileAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  ShippedFile file;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    if (lf == std::string::npos || end == start || text[end - 1] != '\r') {
      file.crlfThroughout = false;
    }
    const size_t contentEnd = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    file.lines.push_back(text.substr(start, contentEnd - start));
    start = end + 1;
  }
  return file;
}

#ifdef VELTARO_SOURCE_DIR
// A file of the source tree, by its path below the root.
inline ShippedFile readShippedFile(const std::string& relativePath) {
  return readShippedFileAt(std::string(VELTARO_SOURCE_DIR) + "/" + relativePath);
}
#endif
