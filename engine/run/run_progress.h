#pragma once
// The parallel mode's progress line: on a terminal one line rewritten in
// place, otherwise a line every few seconds.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

// "  37.5 %   1.02E+06 histories/s   0:01:23 left" for `done` of `total`
// histories after `seconds`.
std::string progressReport(int64_t done, int64_t total, double seconds);

// A run towards a target uncertainty, for the progress line.
struct TargetProgress {
  double target = 0;    // per cent
  double sigma = NAN;   // per cent, after the last finished round; NaN before the first
  double expected = 0;  // histories the run is expected to need (the ceiling at most); 0 while unknown
  bool final = false;   // the run has ended: no time left is shown
};

// "   2.10E+07 histories   σ 1.43 % → 1.00 %   1.02E+06 histories/s   0:00:12 left":
// `done` histories after `seconds`, the uncertainty so far and the target, and
// the time left to the expected size at the current rate (σ ~ 1/sqrt(N)).
std::string targetProgressReport(int64_t done, double seconds, const TargetProgress& progress);

// H:MM:SS of a number of seconds.
std::string clockDuration(double seconds);

class ProgressLine {
 public:
  // On a terminal (`inPlace`) the line is rewritten twice a second; otherwise a
  // line every `seconds`.
  ProgressLine(std::ostream& out, bool inPlace, double seconds);

  // Seconds between reports.
  double interval() const { return interval_; }
  // Whether a report is due now (and if so, counts it as given).
  bool due();
  // Shows a report; `final` ends the rewritten line.
  void show(const std::string& text, bool final);
  // A line of its own that stays, the progress continuing below it.
  void note(const std::string& text);
  // Ends a rewritten line that is on screen, so that what follows (a failure
  // on standard error) starts on a line of its own.
  void close();

 private:
  std::ostream& out_;
  bool inPlace_;
  double interval_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool open_ = false;  // a rewritten line is on screen without its line end
};
