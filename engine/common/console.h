#pragma once
// The pieces of the engine's console dialogue that every run mode uses.
#include <istream>
#include <ostream>
#include <string>

namespace console {

// One Enter wait: a whole line is read and ignored; the end of input counts
// as Enter, so the engine also runs unattended. False at the end of input.
inline bool waitForEnter(std::istream& in) {
  std::string line;
  return static_cast<bool>(std::getline(in, line));
}

inline void line(std::ostream& out, const std::string& text) { out << text << '\n'; }
// The dialogue's empty lines hold one blank, the carriage-control column.
inline void emptyLine(std::ostream& out) { out << " \n"; }

}  // namespace console
