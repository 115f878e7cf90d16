#pragma once
// Fixed-field text I/O of the engine's files: free-format numbers, fixed
// columns with implied decimals, 30-byte character fields on input; I, F, A and
// E fields on output. Pure functions, no locale: the decimal point is always ".".
#include <array>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "result_layout.h"

// ---- Reading ---------------------------------------------------------------

// Why a number could not be read; Ok when it could.
enum class NumberStatus { Ok, Empty, Malformed, OutOfRange };

// A short phrase for a failed read, e.g. "holds no number".
const char* describe(NumberStatus status);

// Reads one real from `text` (no blanks inside): an optional sign, digits with
// at most one decimal point, and an optional exponent (E, D or Q with an
// optional sign, or a bare sign followed by digits). Without a decimal point
// the mantissa has `impliedDecimals` decimal places. The result is the
// correctly rounded 4-byte float; magnitudes below the float range read as 0,
// larger ones and the words inf/nan are refused.
NumberStatus parseReal(std::string_view text, int impliedDecimals, float& value);

// Reads one 4-byte integer: an optional sign and digits only.
NumberStatus parseInteger(std::string_view text, int& value);

// Free format: the `index`-th (0-based) number of a line whose numbers are
// separated by blanks, tabs or commas, counted from the start of the line.
// The rest of the line is ignored.
NumberStatus readFreeReal(std::string_view line, int index, float& value);
NumberStatus readFreeInteger(std::string_view line, int index, int& value);

// What an all-blank fixed field means.
enum class BlankField { IsZero, IsError };

// Fixed columns `firstColumn` .. `firstColumn + width - 1` (1-based) of a line,
// read as a real with `decimals` implied decimal places when the field holds no
// point. Blanks inside the field carry no value; a line shorter than the field
// reads as if padded with blanks.
NumberStatus readRealField(std::string_view line, int firstColumn, int width, int decimals, BlankField blank,
                           float& value);

// One fixed integer field of the same kind, blanks counting as zero digits.
NumberStatus readIntegerField(std::string_view line, int firstColumn, int width, int& value);

// The first kNameBytes (30) bytes of a line, blank-padded on the right.
std::array<char, kNameBytes> readNameField(std::string_view line);

// A text file read line by line with its line numbers, for messages that
// name the file and the line. A CR before the LF is dropped.
// Why `path` names something other than a regular file to read ("it is a
// directory, not a file", …); "" for a regular file or a missing one. Opening
// a named pipe would wait for a writer, and a directory would read as empty.
std::string notAFileReason(const std::string& path);

class LineReader {
 public:
  // Opens for reading only; a missing file is never created.
  explicit LineReader(std::string path);
  // Reads the lines of `text` held in memory; `name` stands for the file.
  LineReader(std::string name, std::string_view text);
  bool isOpen() const { return in_ != nullptr; }
  // The reason the open failed (from the operating system).
  const std::string& openError() const { return openError_; }
  // The next line, or nothing at the end of the file.
  std::optional<std::string_view> next();
  int lineNumber() const { return lineNumber_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ifstream stream_;
  std::istringstream memory_;
  std::istream* in_ = nullptr;
  std::string line_;
  std::string openError_;
  int lineNumber_ = 0;
};

// ---- Writing ---------------------------------------------------------------
// Each writer appends exactly `width` characters. Values are rounded to nearest
// from their exact binary value (ties to even, as the C library does); no zero
// is written before the decimal point; a value that does not fit, and a value
// that is not finite, fills the field with asterisks. A float widens to double
// exactly, so the engine's floats and the tools' doubles share these writers.

void appendInteger(std::string& out, long long value, int width);              // Iw
void appendFixed(std::string& out, double value, int width, int decimals);     // Fw.d
void appendExponent(std::string& out, double value, int width, int decimals);  // Ew.d
void appendName(std::string& out, const std::array<char, kNameBytes>& name);   // A30

// Ew.d into a raw buffer of at least `width` characters; returns the end.
// The result file's hot loop uses this directly.
char* writeExponent(char* out, double value, int width, int decimals);
