#pragma once
// One line, in the tools' own words, for a command line CLI11 refused.
#include <CLI/CLI.hpp>
#include <string>

namespace veltaro {

// `app` is the parser that threw `error`; what it could not place is read
// from it in the order typed.
inline std::string commandLineProblem(const CLI::ParseError& error, const CLI::App& app) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> left = app.remaining();
    for (const std::string& argument : left)
      if (argument.size() > 1 && argument[0] == '-') return "unknown option " + argument;
    if (!left.empty()) return "unexpected argument " + left.front();
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // CLI11 puts the option's name first: "--histories: 1 required N missing".
    const std::string what = error.what();
    const std::size_t colon = what.find(':');
    if (what.rfind("--", 0) == 0 && colon != std::string::npos) return what.substr(0, colon) + " needs a value";
  }
  return error.what();
}

}  // namespace veltaro
