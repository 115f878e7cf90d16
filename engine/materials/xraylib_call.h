#pragma once
// Calls into xraylib with its error reports turned into exceptions, so that a
// generator never writes a silently zeroed coefficient.
#include <xraylib/xraylib.h>

#include <stdexcept>
#include <string>

template <typename Fn, typename... Args>
double xraylibCall(const char* what, Fn fn, Args... args) {
  xrl_error* error = nullptr;
  const double value = fn(args..., &error);
  if (error != nullptr) {
    const std::string message = std::string("xraylib ") + what + ": " + error->message;
    xrl_error_free(error);
    throw std::runtime_error(message);
  }
  return value;
}
