#include "text_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isFreeSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The `index`-th token of a free-format line, or an empty view.
std::string_view freeToken(std::string_view line, int index) {
  size_t i = 0;
  for (int n = 0;; ++n) {
    while (i < line.size() && isFreeSeparator(line[i])) ++i;
    if (i == line.size()) return {};
    size_t end = i;
    while (end < line.size() && !isFreeSeparator(line[end])) ++end;
    if (n == index) return line.substr(i, end - i);
    i = end;
  }
}

// Columns of a fixed field, blank-padded when the line is shorter.
std::string fieldText(std::string_view line, int firstColumn, int width) {
  std::string field(static_cast<size_t>(width), ' ');
  const size_t start = static_cast<size_t>(firstColumn - 1);
  if (start < line.size()) {
    const size_t n = std::min(line.size() - start, static_cast<size_t>(width));
    field.replace(0, n, line.substr(start, n));
  }
  return field;
}

void appendStars(std::string& out, int width) { out.append(static_cast<size_t>(width), '*'); }

char* writeStars(char* out, int width) {
  std::memset(out, '*', static_cast<size_t>(width));
  return out + width;
}

}  // namespace

const char* describe(NumberStatus status) {
  switch (status) {
    case NumberStatus::Ok:
      return "is a number";
    case NumberStatus::Empty:
      return "holds no number";
    case NumberStatus::Malformed:
      return "is not a number";
    case NumberStatus::OutOfRange:
      return "is out of the range of a 4-byte number";
  }
  return "cannot be read";
}

NumberStatus parseReal(std::string_view t, int impliedDecimals, float& value) {
  if (t.empty()) return NumberStatus::Empty;
  size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  std::string digits;
  bool point = false;
  long fractionDigits = 0;
  for (; i < t.size(); ++i) {
    if (isDigit(t[i])) {
      digits.push_back(t[i]);
      if (point) ++fractionDigits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return NumberStatus::Malformed;

  long exponent = 0;
  if (i < t.size()) {
    const char c = t[i];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
    if (!letter && c != '+' && c != '-') return NumberStatus::Malformed;
    if (letter) ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
    if (i == t.size()) return NumberStatus::Malformed;
    for (; i < t.size(); ++i) {
      if (!isDigit(t[i])) return NumberStatus::Malformed;
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }

  const long scale = exponent - (point ? fractionDigits : impliedDecimals);
  std::string text = digits + "e" + std::to_string(scale);
  float parsed = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::scientific);
  if (result.ec == std::errc::result_out_of_range) {
    // Decimal order of magnitude of the value: below the float range it reads as zero.
    const size_t firstNonZero = digits.find_first_not_of('0');
    const long order = static_cast<long>(digits.size() - firstNonZero) + scale;
    if (order > 0) return NumberStatus::OutOfRange;
    parsed = 0.0f;
  } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return NumberStatus::Malformed;
  }
  value = negative ? -parsed : parsed;
  return NumberStatus::Ok;
}

NumberStatus parseInteger(std::string_view t, int& value) {
  if (t.empty()) return NumberStatus::Empty;
  size_t i = 0;
  bool negative = false;
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  if (i == t.size()) return NumberStatus::Malformed;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!isDigit(t[i])) return NumberStatus::Malformed;
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) return NumberStatus::OutOfRange;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return NumberStatus::OutOfRange;
  value = static_cast<int>(v);
  return NumberStatus::Ok;
}

NumberStatus readFreeReal(std::string_view line, int index, float& value) {
  return parseReal(freeToken(line, index), 0, value);
}

NumberStatus readFreeInteger(std::string_view line, int index, int& value) {
  return parseInteger(freeToken(line, index), value);
}

NumberStatus readRealField(std::string_view line, int firstColumn, int width, int decimals, BlankField blank,
                           float& value) {
  std::string text;
  for (char c : fieldText(line, firstColumn, width))
    if (c != ' ') text.push_back(c);
  if (text.empty()) {
    if (blank == BlankField::IsError) return NumberStatus::Empty;
    value = 0.0f;
    return NumberStatus::Ok;
  }
  return parseReal(text, decimals, value);
}

NumberStatus readIntegerField(std::string_view line, int firstColumn, int width, int& value) {
  std::string text = fieldText(line, firstColumn, width);
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) {
    value = 0;
    return NumberStatus::Ok;
  }
  text.erase(0, start);
  for (char& c : text)
    if (c == ' ') c = '0';
  return parseInteger(text, value);
}

std::array<char, kNameBytes> readNameField(std::string_view line) {
  std::array<char, kNameBytes> name;
  name.fill(' ');
  std::memcpy(name.data(), line.data(), std::min(line.size(), name.size()));
  return name;
}

std::string notAFileReason(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
  return S_ISDIR(status.st_mode)    ? "it is a directory, not a file"
         : S_ISFIFO(status.st_mode) ? "it is a named pipe (FIFO), not a file"
                                    : "it is not a regular file";
}

LineReader::LineReader(std::string path) : path_(std::move(path)) {
  openError_ = notAFileReason(path_);
  if (!openError_.empty()) return;
  errno = 0;
  stream_.open(path_, std::ios::in | std::ios::binary);
  if (!stream_.is_open())
    openError_ = errno != 0 ? std::strerror(errno) : "cannot be opened";
  else
    in_ = &stream_;
}

LineReader::LineReader(std::string name, std::string_view text)
    : path_(std::move(name)), memory_(std::string(text)), in_(&memory_) {}

std::optional<std::string_view> LineReader::next() {
  if (in_ == nullptr || !std::getline(*in_, line_)) return std::nullopt;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++lineNumber_;
  return std::string_view(line_);
}

void appendInteger(std::string& out, long long value, int width) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const int length = static_cast<int>(result.ptr - buffer);
  if (length > width) return appendStars(out, width);
  out.append(static_cast<size_t>(width - length), ' ');
  out.append(buffer, result.ptr);
}

void appendFixed(std::string& out, double value, int width, int decimals) {
  if (!std::isfinite(value)) return appendStars(out, width);
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return appendStars(out, width);
  std::string text(buffer, result.ptr);
  // No zero before the point when the integer part is 0.
  const size_t zero = text[0] == '-' ? 1 : 0;
  if (text.size() > zero + 1 && text[zero] == '0' && text[zero + 1] == '.') text.erase(zero, 1);
  if (static_cast<int>(text.size()) > width) return appendStars(out, width);
  out.append(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
}

char* writeExponent(char* out, double value, int width, int decimals) {
  // Sign, point, mantissa digits and a four-character exponent.
  const bool negative = std::signbit(value) && value != 0.0f;
  const int length = (negative ? 1 : 0) + 1 + decimals + 4;
  if (!std::isfinite(value) || length > width || decimals < 1) return writeStars(out, width);
  char* p = out;
  for (int i = length; i < width; ++i) *p++ = ' ';
  if (negative) *p++ = '-';
  *p++ = '.';
  if (value == 0.0f) {
    for (int i = 0; i < decimals; ++i) *p++ = '0';
    std::memcpy(p, "E+00", 4);
    return p + 4;
  }
  // d.ddde+XX from the exact value, correctly rounded; the mantissa form
  // .dddd has the same digits and an exponent one higher.
  char buffer[48];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(static_cast<double>(value)),
                                    std::chars_format::scientific, decimals - 1);
  const char* digit = buffer;
  *p++ = *digit++;
  if (decimals > 1) ++digit;  // the point
  for (int i = 1; i < decimals; ++i) *p++ = *digit++;
  ++digit;  // 'e'
  const bool negativeExponent = *digit++ == '-';
  int exponent = 0;
  for (; digit < result.ptr; ++digit) exponent = exponent * 10 + (*digit - '0');
  exponent = (negativeExponent ? -exponent : exponent) + 1;
  if (exponent > 99 || exponent < -99) return writeStars(out, width);
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *p++ = static_cast<char>('0' + magnitude / 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return p;
}

void appendExponent(std::string& out, double value, int width, int decimals) {
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(width));
  writeExponent(out.data() + start, value, width, decimals);
}

void appendName(std::string& out, const std::array<char, kNameBytes>& name) { out.append(name.data(), name.size()); }
