#include "parallel_dialogue.h"

#include <cmath>
#include <cstdio>

#include "console.h"

using console::emptyLine;
using console::line;
using console::waitForEnter;

namespace {

std::string percent(double value) {
  if (!std::isfinite(value)) return "unknown (no dose in the centre region)";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", value);
  return text;
}

std::string count(int64_t histories) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2E", static_cast<double>(histories));
  return text;
}

}  // namespace

std::string parallelBanner(const RunShape& s) {
  std::string text = " Parallel mode: seed " + std::to_string(s.seed) + ", " + std::to_string(s.threads) +
                     (s.threads == 1 ? " thread" : " threads") + " x " + std::to_string(s.processes) +
                     (s.processes == 1 ? " process" : " processes") + ", ";
  if (!s.target) return text + std::to_string(s.histories) + " histories in " + std::to_string(s.batches) + " batches";
  return text + "up to " + std::to_string(s.histories) + " histories in " + std::to_string(s.batches) +
         " batches, until the mean relative 1-sigma of the total dose over the centre region is at most " +
         percent(*s.target);
}

bool showBanner(std::ostream& out, std::istream& in, const RunShape& shape, bool yes) {
  emptyLine(out);
  line(out, " <<< Monte Carlo Simulation >>>");
  emptyLine(out);
  line(out, parallelBanner(shape));
  if (yes) return true;
  line(out, "  ---  Push Enter key to start  ---");
  out.flush();
  return waitForEnter(in);
}

std::string roundLine(int round, int64_t histories, double sigma, double target) {
  return " Round " + std::to_string(round) + ": " + count(histories) + " histories, σ " + percent(sigma) + " (target " +
         percent(target) + ")";
}

std::string targetEndLine(bool byTarget, double sigma, double target, int64_t histories) {
  if (byTarget)
    return " Target reached: σ " + percent(sigma) + " ≤ " + percent(target) + " after " + count(histories) +
           " histories";
  return " History count reached: σ " + percent(sigma) + ", target " + percent(target) + " (" + count(histories) +
         " histories)";
}

void showSaved(std::ostream& out, std::istream& in, const ResultSetNames& names, bool yes) {
  emptyLine(out);
  line(out, "  -- Simulation results are saved --");
  line(out,
       "       to " + names.result + ", " + names.uncertainty + ", " + names.totalUncertainty + ", " + names.record);
  emptyLine(out);
  if (!yes) {
    line(out, "  --- Push Enter key for finish  ---");
    emptyLine(out);
    out.flush();
    waitForEnter(in);
  }
  line(out, "Stop - Program terminated.");
  out.flush();
}

bool askToRetryWriting(std::ostream& out, std::istream& in, bool yes) {
  line(out, "  --- Free space or fix permissions, then push Enter key to try again ---");
  out.flush();
  return !yes && waitForEnter(in);
}

std::string asymmetryText(const PhantomAsymmetry& asymmetry) {
  std::string text = "the phantom is not mirror-symmetric ";
  const auto part = [](const char* way, int cells, const char* mirror) {
    return std::string(way) + " (" + std::to_string(cells) + (cells == 1 ? " cell" : " cells") +
           " of its map differ from their mirror image " + mirror + ")";
  };
  if (asymmetry.leftRight > 0) text += part("left to right", asymmetry.leftRight, "x -> -x");
  if (asymmetry.leftRight > 0 && asymmetry.topBottom > 0) text += " and ";
  if (asymmetry.topBottom > 0) text += part("top to bottom", asymmetry.topBottom, "y -> -y");
  return text + "; the dose is folded, so each dose value is the mean over a cell and its mirror images";
}
