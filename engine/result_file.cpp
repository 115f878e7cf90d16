#include "result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "text_io.h"

namespace {

constexpr float kDoseCellVolume = 0.005f;  // cm^3, 0.1 x 0.1 x 0.5 cm

void endLine(std::string& out) { out += "\r\n"; }

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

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

void formatResultFile(std::string& out, const RunConditions& c, const DoseGrid& dose) {
  out.clear();
  out.reserve(kResultFileBytes);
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

  const size_t header = out.size();
  out.resize(header + kResultLines * kResultLineBytes);
  char* p = out.data() + header;
  for (int m = 0; m < kDoseKinds; ++m)
    for (int iz = 0; iz < kDoseAxial; ++iz)
      for (int iy = 0; iy < kDoseDepth; ++iy) {
        for (float value : dose.value[m][iz][iy]) p = writeExponent(p, value, kDoseField.width, kDoseField.decimals);
        *p++ = '\r';
        *p++ = '\n';
      }
}

std::string writeFileAtomically(const std::string& directory, const std::string& name, const std::string& bytes) {
  const std::string target = pathInDirectory(directory, name);
  const std::string temporary = pathInDirectory(directory, "." + name + ".part" + std::to_string(getpid()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return systemError("cannot create " + temporary);

  std::string error;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && error.empty()) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno != EINTR) error = systemError("cannot write " + temporary);
    } else {
      p += written;
      left -= static_cast<size_t>(written);
    }
  }
  if (error.empty() && ::fsync(fd) != 0) error = systemError("cannot flush " + temporary + " to disk");
  if (::close(fd) != 0 && error.empty()) error = systemError("cannot close " + temporary);
  if (error.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
    error = systemError("cannot rename " + temporary + " to " + target);
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  // Make the rename itself durable; the file is complete either way.
  const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return error;
}

std::string writeResultFile(const RunConditions& conditions, const DoseGrid& dose, const std::string& directory) {
  std::string bytes;
  formatResultFile(bytes, conditions, dose);
  return writeFileAtomically(directory, trimmedName(conditions.resultName), bytes);
}
