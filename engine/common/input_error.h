#pragma once
// A failure to read an input file, phrased for the operator: which file, which
// line (0 when not tied to a line) and what was wrong.
#include <cstdio>
#include <stdexcept>
#include <string>

class InputError : public std::runtime_error {
 public:
  InputError(std::string file, int line, const std::string& problem)
      : std::runtime_error(format(file, line, problem)), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  static std::string format(const std::string& file, int line, const std::string& problem) {
    return line > 0 ? file + ", line " + std::to_string(line) + ": " + problem : file + ": " + problem;
  }
  std::string file_;
  int line_;
};

// A number as a message about an input shows it: six significant digits at
// most, no trailing zeros ("%g": 1.5, 32, 1e+39).
inline std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
