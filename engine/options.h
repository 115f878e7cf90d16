#pragma once
// Morvek's command line. Without options the engine runs the exact mode: the
// single fixed random stream and the dialogue with its two Enter waits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kMaxThreads = 1024;

struct RunOptions {
  bool yes = false;                        // no Enter waits
  std::optional<int> threads;              // worker threads; 0 = every core
  std::optional<uint64_t> seed;            // seed of the parallel mode's streams
  std::string estimator = "track-length";  // "track-length" or "analog"
  std::string phantom;                     // a phantom description in place of joken.dat's chest phantom

  // --threads or --seed selects the parallel mode.
  bool parallel() const { return threads.has_value() || seed.has_value(); }
  uint64_t seedOrDefault() const { return seed.value_or(1); }
};

// The outcome of parsing: run with `options`, or stop with `exitStatus` after
// printing `text` (to standard output for --help, otherwise to standard error).
struct ParsedOptions {
  RunOptions options;
  bool run = true;
  int exitStatus = 0;
  std::string text;
};

// Parses the arguments after the program name.
ParsedOptions parseOptions(const std::vector<std::string>& arguments);
