#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

std::string pathInDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string readInputBytes(const std::string& path) {
  std::string problem = notAFileReason(path);
  std::ifstream in;
  if (problem.empty()) {
    errno = 0;
    in.open(path, std::ios::binary);
    if (!in) problem = errno != 0 ? std::strerror(errno) : "cannot be read";
  }
  if (!problem.empty()) throw InputError(path, 0, "cannot be opened: " + problem);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

InputFile::InputFile(const std::string& path) : reader_(path) {
  if (!reader_.isOpen()) throw InputError(path, 0, "cannot be opened: " + reader_.openError());
}

InputFile::InputFile(const std::string& name, std::string_view text) : reader_(name, text) {}

std::string_view InputFile::nextLine(const std::string& what) {
  const auto line = reader_.next();
  if (!line) failAt(reader_.lineNumber() + 1, "the file ends before " + what);
  return *line;
}

void InputFile::check(NumberStatus status, const std::string& what) const {
  if (status != NumberStatus::Ok) fail(what + " " + describe(status));
}

float InputFile::freeReal(std::string_view line, int index, const std::string& what) {
  float value = 0.0f;
  check(readFreeReal(line, index, value), what);
  return value;
}

int InputFile::freeInteger(std::string_view line, int index, const std::string& what) {
  int value = 0;
  check(readFreeInteger(line, index, value), what);
  return value;
}

float InputFile::realField(std::string_view line, int firstColumn, int width, int decimals, BlankField blank,
                           const std::string& what) {
  float value = 0.0f;
  const std::string columns =
      " (columns " + std::to_string(firstColumn) + "-" + std::to_string(firstColumn + width - 1) + ")";
  const NumberStatus status = readRealField(line, firstColumn, width, decimals, blank, value);
  if (status == NumberStatus::Empty && static_cast<int>(line.size()) < firstColumn)
    fail(what + columns + " is missing: the line ends at column " + std::to_string(line.size()));
  check(status, what + columns);
  return value;
}

void InputFile::fail(const std::string& problem) const { failAt(reader_.lineNumber(), problem); }

void InputFile::failAt(int line, const std::string& problem) const { throw InputError(reader_.path(), line, problem); }
