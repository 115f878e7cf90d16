#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "result_file.h"
#include "result_name.h"
#include "result_set.h"

namespace fs = std::filesystem;

namespace {

std::string lowercase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string nameOf(const fs::path& result) { return besideResult(result.filename().string(), ""); }

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The path as the system resolves it: absolute, "." and ".." gone, symbolic
// links of its existing part followed.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
  return error ? fs::absolute(path).lexically_normal() : canonical;
}

// Writes `bytes` to the new file `path`; a failure is told as one of `output`.
std::string writeWholeFile(const fs::path& path, const std::string& bytes, const fs::path& output) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return systemError(output.string() + ": cannot be written");
  std::string error;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && error.empty()) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno != EINTR) error = systemError(output.string() + ": cannot be written");
    } else {
      p += written;
      left -= std::size_t(written);
    }
  }
  if (::close(fd) != 0 && error.empty()) error = systemError(output.string() + ": cannot be written");
  return error;
}

// One output on its way into place.
struct Placement {
  fs::path target, part, keep;
  bool existed = false;  // the target was there before this call
  bool kept = false;     // and `keep` is a second name of it
};

}  // namespace

fs::path reportStem(const fs::path& result, const fs::path& other, const fs::path& requested) {
  if (!requested.empty()) {
    const std::string extension = lowercase(requested.extension().string());
    const bool known = extension == ".pdf" || extension == ".png" || extension == ".npy";
    return known && !requested.stem().empty() ? fs::path(requested).replace_extension() : requested;
  }
  std::string stem = nameOf(result);
  if (!other.empty()) stem += "-vs-" + nameOf(other);
  return result.parent_path() / (stem + "-report");
}

fs::path withSuffix(const fs::path& stem, const std::string& suffix) {
  return stem.parent_path() / (stem.filename().string() + suffix);
}

std::vector<fs::path> reportInputs(const fs::path& result) {
  std::vector<fs::path> inputs;
  for (const std::string& name : resultSetNames(result.filename().string()).all())
    inputs.push_back(result.parent_path() / name);
  return inputs;
}

std::string outputInputClash(const std::vector<fs::path>& outputs, const std::vector<fs::path>& inputs) {
  for (const fs::path& output : outputs)
    for (const fs::path& input : inputs) {
      if (resolved(output) == resolved(input))
        return output.string() + ": is an input of this report; it is not overwritten (choose another -o)";
      std::error_code error;
      if (fs::equivalent(output, input, error) && !error)
        return output.string() + ": is the same file as the input " + input.string() +
               "; it is not overwritten (choose another -o)";
    }
  return {};
}

std::string outputTargetProblem(const fs::path& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0) return {};
  if (S_ISDIR(existing.st_mode)) return path.string() + ": is a directory";
  if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) return path.string() + ": is not a regular file";
  // A rename would replace it whatever its permissions; its owner made it
  // read-only to keep it.
  if (S_ISREG(existing.st_mode) && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return path.string() + ": is write-protected; it is not replaced";
  return {};
}

std::string writeAllOrNothing(const std::vector<OutputFile>& files, const RenameFunction& rename) {
  for (const OutputFile& file : files)
    if (std::string problem = outputTargetProblem(file.path); !problem.empty()) return problem;

  std::vector<Placement> placements;
  const auto removeOwnFiles = [&placements](std::size_t from) {
    for (std::size_t k = from; k < placements.size(); ++k) {
      ::unlink(placements[k].part.c_str());
      if (placements[k].kept) ::unlink(placements[k].keep.c_str());
    }
  };
  for (const OutputFile& file : files) {
    const fs::path directory = file.path.parent_path();
    const std::string name = file.path.filename().string();
    const std::string dir = directory.empty() ? "." : directory.string();
    // What reports killed while writing this output left behind.
    removeStaleTemporaries(dir, name);
    removeStaleTemporaries(dir, name + ".keep");
    Placement placement;
    placement.target = file.path;
    placement.part = directory / temporaryResultName(name, ::getpid());
    placement.keep = directory / temporaryResultName(name + ".keep", ::getpid());
    placements.push_back(placement);
    if (std::string problem = writeWholeFile(placement.part, file.bytes, file.path); !problem.empty()) {
      removeOwnFiles(0);
      return problem;
    }
  }

  for (Placement& placement : placements) {
    struct stat existing {};
    placement.existed = ::lstat(placement.target.c_str(), &existing) == 0;
    // Without hard links (some file systems) the earlier file cannot be
    // put back after a later failure; it is still never lost before this
    // report's complete file replaces it.
    if (placement.existed) placement.kept = ::link(placement.target.c_str(), placement.keep.c_str()) == 0;
  }
  for (std::size_t n = 0; n < placements.size(); ++n) {
    if (rename(placements[n].part.c_str(), placements[n].target.c_str()) == 0) continue;
    const std::string problem = systemError(placements[n].target.string() + ": cannot be put in place");
    for (std::size_t k = 0; k < n; ++k) {
      const Placement& done = placements[k];
      if (done.kept)
        ::rename(done.keep.c_str(), done.target.c_str());
      else if (!done.existed)
        ::unlink(done.target.c_str());
    }
    removeOwnFiles(n);
    return problem;
  }
  for (const Placement& placement : placements)
    if (placement.kept) ::unlink(placement.keep.c_str());
  return {};
}
