#include "run_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string clockDuration(double seconds) {
  const long left = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", left / 3600, left / 60 % 60, left % 60);
  return text;
}

std::string progressReport(int64_t done, int64_t total, double seconds) {
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char text[96];
  if (rate > 0) {
    std::snprintf(text, sizeof text, "  %5.1f %%   %9.2E histories/s   %s left", 100.0 * fraction, rate,
                  clockDuration(static_cast<double>(total - done) / rate).c_str());
  } else {
    std::snprintf(text, sizeof text, "  %5.1f %%", 100.0 * fraction);
  }
  return text;
}

std::string targetProgressReport(int64_t done, double seconds, const TargetProgress& p) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char sigma[32];
  if (std::isfinite(p.sigma))
    std::snprintf(sigma, sizeof sigma, "%.2f %%", p.sigma);
  else
    std::snprintf(sigma, sizeof sigma, "%s", std::isnan(p.sigma) ? "--" : "no dose yet");
  char text[160];
  int length = std::snprintf(text, sizeof text, "  %9.2E histories   σ %s → %.2f %%", static_cast<double>(done), sigma,
                             p.target);
  if (rate > 0 && length > 0 && length < static_cast<int>(sizeof text)) {
    length += std::snprintf(text + length, sizeof text - length, "   %9.2E histories/s", rate);
    if (!p.final && p.expected > 0 && length < static_cast<int>(sizeof text)) {
      const double left = std::max(0.0, p.expected - static_cast<double>(done)) / rate;
      std::snprintf(text + length, sizeof text - length, "   %s left", clockDuration(left).c_str());
    }
  }
  return text;
}

ProgressLine::ProgressLine(std::ostream& out, bool inPlace, double seconds)
    : out_(out), inPlace_(inPlace), interval_(inPlace ? 0.5 : seconds) {}

bool ProgressLine::due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::duration<double>(interval_)) return false;
  last_ = now;
  return true;
}

void ProgressLine::show(const std::string& text, bool final) {
  if (inPlace_) {
    out_ << '\r' << text << "   " << (final ? "\n" : "") << std::flush;
    open_ = !final;
  } else {
    out_ << text << '\n' << std::flush;
  }
}

void ProgressLine::close() {
  if (inPlace_ && open_) out_ << '\n' << std::flush;
  open_ = false;
}

void ProgressLine::note(const std::string& text) {
  if (inPlace_ && open_) out_ << '\r' << std::string(100, ' ') << '\r';
  out_ << text << '\n' << std::flush;
  open_ = false;
}
