#include "result_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "result_name.h"
#include "result_set.h"
#include "text_io.h"

namespace {

constexpr float kDoseCellVolume = 0.005f;  // cm^3, 0.1 x 0.1 x 0.5 cm

void endLine(std::string& out) { out += "\r\n"; }

}  // namespace

bool normaliseDose(DoseGrid& dose, AirReference& air) {
  air.kerma = air.kerma * 2.0f;
  air.kerma = air.kerma * 4.0f;
  float* value = &dose.value[0][0][0][0];
  constexpr size_t count = sizeof dose.value / sizeof(float);
  if (air.kerma == 0.0f) {
    std::fill(value, value + count, 0.0f);
    return false;
  }
  for (size_t i = 0; i < count; ++i) value[i] = value[i] / air.kerma / kDoseCellVolume;
  return true;
}

bool doseIsFinite(const DoseGrid& dose) {
  const float* value = &dose.value[0][0][0][0];
  constexpr size_t count = sizeof dose.value / sizeof(float);
  return std::all_of(value, value + count, [](float v) { return std::isfinite(v); });
}

namespace {

// The seven header lines that repeat the run conditions.
void appendResultHeader(std::string& out, const RunConditions& c) {
  appendInteger(out, c.phantomCode, kPhantomCodeField.width);
  endLine(out);
  appendFixed(out, c.lungDensity, kLungDensityField.width, kLungDensityField.decimals);
  endLine(out);
  appendName(out, c.spectrumName);
  endLine(out);
  for (float value : {c.focusDistance, c.beamWidthRotation, c.beamWidthAxial}) {
    appendFixed(out, value, kLengthField.width, kLengthField.decimals);
    endLine(out);
  }
  appendExponent(out, c.historyCount, kHistoryCountField.width, kHistoryCountField.decimals);
  endLine(out);
}

// `lines` dose lines of kDoseLateral E9.3 values each, from `values` in file order.
void appendDoseLines(std::string& out, const float* values, int lines) {
  const size_t start = out.size();
  out.resize(start + size_t(lines) * kResultLineBytes);
  char* p = out.data() + start;
  for (int line = 0; line < lines; ++line) {
    for (int ia = 0; ia < kDoseLateral; ++ia) p = writeExponent(p, *values++, kDoseField.width, kDoseField.decimals);
    *p++ = '\r';
    *p++ = '\n';
  }
}

}  // namespace

void formatResultFile(std::string& out, const RunConditions& c, const DoseGrid& dose) {
  out.clear();
  out.reserve(kResultFileBytes);
  appendResultHeader(out, c);
  appendDoseLines(out, &dose.value[0][0][0][0], kResultLines);
}

void formatTotalUncertaintyFile(std::string& out, const RunConditions& c, const float* fileOrderValues) {
  out.clear();
  out.reserve(kTotalUncertaintyFileBytes);
  appendResultHeader(out, c);
  appendDoseLines(out, fileOrderValues, kTotalUncertaintyLines);
}

std::string resultTargetProblem(const std::string& directory, const std::string& name) {
  const std::string target = pathInDirectory(directory, name);
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) != 0) return "";
  if (S_ISDIR(existing.st_mode)) return target + " is a directory";
  if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) return target + " exists and is not a regular file";
  // The rename would replace it whatever its permissions; its owner made it
  // read-only to keep it.
  if (S_ISREG(existing.st_mode) && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return target + " exists and is write-protected; it is not replaced";
  // The program itself, under whatever name it was started.
  struct stat self {};
  struct stat followed {};
  if (::stat("/proc/self/exe", &self) == 0 && ::stat(target.c_str(), &followed) == 0 &&
      self.st_dev == followed.st_dev && self.st_ino == followed.st_ino)
    return target + " is the engine's program file";
  return "";
}

void removeStaleTemporaries(const std::string& directory, const std::string& name) {
  const std::string prefix = temporaryResultName(name, 0);
  const std::string stem = prefix.substr(0, prefix.size() - 1);  // ".name.part"
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() <= stem.size() || file.compare(0, stem.size(), stem) != 0) continue;
    const std::string digits = file.substr(stem.size());
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long pid = std::stoll(digits);
    if (pid > 2147483647LL) continue;
    // A writer that still runs (another engine in this directory) keeps its file.
    if (pid != getpid() && pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    ::unlink(pathInDirectory(directory, file).c_str());
  }
  ::closedir(dir);
}

std::string writeFileAtomically(const std::string& directory, const std::string& name, const std::string& bytes) {
  return writeResultSet(directory, {{name, bytes}}, {}).error;
}

std::string writeResultFile(const RunConditions& conditions, const DoseGrid& dose, const std::string& directory) {
  std::string bytes;
  formatResultFile(bytes, conditions, dose);
  return writeFileAtomically(directory, trimmedName(conditions.resultName), bytes);
}
