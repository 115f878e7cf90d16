#include "output_files.h"

#include <unistd.h>
#include <fstream>
#include <system_error>

namespace {

std::filesystem::path temporaryFor(const std::filesystem::path& path) {
  std::string name = ".";
  name.append(path.filename().string()).append(".part-").append(std::to_string(::getpid()));
  return path.parent_path() / name;
}

void removeAll(const std::vector<std::filesystem::path>& paths) {
  std::error_code ignored;
  for (const auto& path : paths) std::filesystem::remove(path, ignored);
}

}  // namespace

std::string writeAllOrNothing(const std::vector<OutputFile>& files) {
  std::vector<std::filesystem::path> written;
  for (const OutputFile& file : files) {
    const std::filesystem::path part = temporaryFor(file.path);
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) written.push_back(part);
    out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
    out.close();
    if (!out) {
      removeAll(written);
      return file.path.string() + ": cannot be written";
    }
  }
  for (std::size_t n = 0; n < files.size(); ++n) {
    std::error_code error;
    std::filesystem::rename(written[n], files[n].path, error);
    if (error) {
      // Files already renamed are new outputs of this run: take them back too.
      for (std::size_t k = 0; k < n; ++k) {
        std::error_code ignored;
        std::filesystem::remove(files[k].path, ignored);
      }
      removeAll(std::vector<std::filesystem::path>(written.begin() + std::ptrdiff_t(n), written.end()));
      return files[n].path.string() + ": " + error.message();
    }
  }
  return {};
}
