#pragma once
// Independent expectations shared by the fuzz targets: decimal numbers read
// by the C library in the "C" locale, and a check that aborts with a message
// (libFuzzer then keeps the input that broke it).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace expect {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "expectation failed: %s\n", what.c_str());
  std::abort();
}

inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

inline void check(bool condition, const std::string& what) {
  if (!condition) fail(what);
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `t` of the form
//   [sign] digits [. digits] [(E|e|D|d) [sign] digits]
// with at least one mantissa digit (a point alone is no number); 0 when none.
// `pointWithoutDigits` allows ".5" and "5." forms.
inline size_t plainNumberLength(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t exponentDigits = 0;
    while (j < t.size() && isDigit(t[j])) ++j, ++exponentDigits;
    if (exponentDigits > 0) end = j;
  }
  return end;
}

// Length of the mantissa part of the prefix above (sign, digits, point).
inline size_t mantissaLength(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && isDigit(t[i])) ++i;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i;
  }
  return i;
}

// The prefix a strict reader takes: an exponent letter after the mantissa
// must be followed by digits, or there is no number at all. 0 when none.
inline size_t strictNumberLength(std::string_view t) {
  const size_t length = plainNumberLength(t);
  if (length == 0 || length != mantissaLength(t) || length == t.size()) return length;
  const char c = t[length];
  return (c == 'E' || c == 'e' || c == 'D' || c == 'd') ? 0 : length;
}

struct Decimal {
  double value = 0;
  bool outOfRange = false;  // strtod reported ERANGE (overflow, or underflow)
};

// The C library's reading of a plain number (as above), D taken as E.
inline Decimal strtodOf(std::string_view t) {
  std::string text(t);
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'E';
  errno = 0;
  Decimal d;
  d.value = std::strtod(text.c_str(), nullptr);
  d.outOfRange = errno == ERANGE;
  return d;
}

struct DecimalF {
  float value = 0;
  bool outOfRange = false;
};

inline DecimalF strtofOf(std::string_view t) {
  std::string text(t);
  for (char& c : text)
    if (c == 'D' || c == 'd' || c == 'Q' || c == 'q') c = 'E';
  errno = 0;
  DecimalF d;
  d.value = std::strtof(text.c_str(), nullptr);
  d.outOfRange = errno == ERANGE;
  return d;
}

inline std::string shown(std::string_view t) {
  std::string s;
  for (char c : t.substr(0, 200)) s += (c >= 32 && c < 127) ? c : '?';
  return "\"" + s + "\"";
}

}  // namespace expect
