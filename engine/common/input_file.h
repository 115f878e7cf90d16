#pragma once
// Reading an input file record by record, with failures reported as
// InputError naming the file, the line and what was wrong.
#include <optional>
#include <string>
#include <string_view>

#include "input_error.h"
#include "text_io.h"

// `name` inside `directory`; the bare name for the working directory ".".
std::string pathInDirectory(const std::string& directory, const std::string& name);

// The whole of an input file, byte for byte, for readers that parse it as a
// whole (and digest exactly what they parsed). Refused as InputFile refuses a
// file: missing, a directory, a named pipe.
std::string readInputBytes(const std::string& path);

class InputFile {
 public:
  // Opens an existing file; a missing one is an InputError, never created.
  explicit InputFile(const std::string& path);
  // Reads `text` held in memory; `name` stands for the file in messages.
  InputFile(const std::string& name, std::string_view text);

  // The next line; `what` names the record for the message when the file has ended.
  std::string_view nextLine(const std::string& what);
  // The next line, or nothing at the end of the file.
  std::optional<std::string_view> nextLineIfAny() { return reader_.next(); }

  float freeReal(std::string_view line, int index, const std::string& what);
  int freeInteger(std::string_view line, int index, const std::string& what);
  float realField(std::string_view line, int firstColumn, int width, int decimals, BlankField blank,
                  const std::string& what);

  // Throws an InputError for the current line.
  [[noreturn]] void fail(const std::string& problem) const;
  [[noreturn]] void failAt(int line, const std::string& problem) const;
  int lineNumber() const { return reader_.lineNumber(); }

 private:
  void check(NumberStatus status, const std::string& what) const;
  LineReader reader_;
};
