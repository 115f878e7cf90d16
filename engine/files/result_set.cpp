#include "result_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "result_layout.h"
#include "result_name.h"
#include "stop_signals.h"

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes `bytes` to a new file at `path` and flushes it to disk.
std::string writeWholeFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return systemError("cannot create " + path);
  std::string error;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && error.empty()) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno != EINTR) error = systemError("cannot write " + path);
    } else {
      p += written;
      left -= static_cast<size_t>(written);
    }
  }
  if (error.empty() && ::fsync(fd) != 0) error = systemError("cannot flush " + path + " to disk");
  if (::close(fd) != 0 && error.empty()) error = systemError("cannot close " + path);
  return error;
}

void syncDirectory(const std::string& directory) {
  const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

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

std::string besideResult(const std::string& resultName, const std::string& ending) {
  const std::string dos3 = kResultEnding;
  if (resultName.size() > dos3.size() && resultName.compare(resultName.size() - dos3.size(), dos3.size(), dos3) == 0)
    return resultName.substr(0, resultName.size() - dos3.size()) + ending;
  return resultName + ending;
}

ResultSetNames resultSetNames(const std::string& resultName) {
  return {resultName, besideResult(resultName, kUncertaintyEnding), besideResult(resultName, kTotalUncertaintyEnding),
          besideResult(resultName, kRunRecordEnding)};
}

std::string resultSetProblem(const std::string& directory, const std::string& resultName) {
  for (const std::string& name : resultSetNames(resultName).all()) {
    if (name != resultName) {
      // A companion's name must be as safe as the result's: "x" gives "x.sd3".
      if (isEngineFileName(name)) return "the result file's companion " + name + " would replace an engine file";
    }
    const std::string problem = resultTargetProblem(directory, name);
    if (!problem.empty()) return problem;
  }
  const std::string dir = directory.empty() ? "." : directory;
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return systemError("the directory " + dir + " does not take new files");
  return "";
}

std::string lockFileName(const std::string& resultName) { return "." + resultName + ".lock"; }

namespace {

// What a lock file says of its holder: its process number, without the line end.
std::string holderText(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

}  // namespace

std::unique_ptr<ResultLock> ResultLock::acquire(const std::string& directory, const std::string& resultName,
                                                std::string& problem) {
  const std::string path = pathInDirectory(directory, lockFileName(resultName));
  // The file of a lock is removed when its holder ends; a claimant that
  // opened it just before may hold a removed file, so the lock counts only
  // when the locked file is still the one under the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      problem = systemError("cannot create the lock file " + path);
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      const std::string pid = holderText(fd);
      ::close(fd);
      if (!busy) {
        problem = systemError("cannot lock " + path);
        return nullptr;
      }
      problem = "another run is writing " + resultName + " in this directory" +
                (pid.empty() ? std::string() : " (process " + pid + ")") + "; wait for it or choose another name";
      return nullptr;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
      stop_signals::setLockFile(path.c_str());
      return std::unique_ptr<ResultLock>(new ResultLock(path, fd));
    }
    ::close(fd);
  }
  problem = "cannot lock " + path + ": it keeps being replaced";
  return nullptr;
}

std::optional<std::string> resultNameHolder(const std::string& directory, const std::string& resultName) {
  const std::string path = pathInDirectory(directory, lockFileName(resultName));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;  // no lock file: nobody holds the name
  std::optional<std::string> holder;
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);  // free: a file a holder left behind, or one that is just starting
  } else if (errno == EWOULDBLOCK) {
    holder = holderText(fd);
  }
  ::close(fd);
  return holder;
}

ResultLock::~ResultLock() {
  stop_signals::setLockFile(nullptr);
  ::unlink(path_.c_str());
  ::close(fd_);
}

SetWriteOutcome writeResultSet(const std::string& directory, const std::vector<SetFile>& files,
                               const std::vector<std::string>& obsolete) {
  SetWriteOutcome outcome;
  // A stop signal waits until the set is in place or this attempt has failed.
  stop_signals::WritingSet section;
  for (const SetFile& file : files)
    if (std::string problem = resultTargetProblem(directory, file.name); !problem.empty()) {
      outcome.error = problem;
      return outcome;
    }
  for (const std::string& name : obsolete)
    if (std::string problem = resultTargetProblem(directory, name); !problem.empty()) {
      outcome.error = problem;
      return outcome;
    }

  std::vector<std::string> temporaries;
  auto removeTemporaries = [&] {
    for (const std::string& temporary : temporaries) ::unlink(temporary.c_str());
  };
  for (const SetFile& file : files) {
    removeStaleTemporaries(directory, file.name);
    temporaries.push_back(pathInDirectory(directory, temporaryResultName(file.name, ::getpid())));
    outcome.error = writeWholeFile(temporaries.back(), file.bytes);
    if (!outcome.error.empty()) {
      removeTemporaries();
      return outcome;
    }
  }

  for (const std::string& name : obsolete) {
    const std::string path = pathInDirectory(directory, name);
    if (::unlink(path.c_str()) == 0) {
      outcome.replaced.push_back(name);
    } else if (errno != ENOENT) {
      outcome.error = systemError("cannot remove " + path);
      removeTemporaries();
      return outcome;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string target = pathInDirectory(directory, files[i].name);
    if (std::rename(temporaries[i].c_str(), target.c_str()) != 0) {
      outcome.error = systemError("cannot rename " + temporaries[i] + " to " + target);
      for (size_t k = i; k < temporaries.size(); ++k) ::unlink(temporaries[k].c_str());
      syncDirectory(directory);
      return outcome;
    }
    outcome.replaced.push_back(files[i].name);
  }
  // Make the renames themselves durable; the files are complete either way.
  syncDirectory(directory);
  outcome.replaced.clear();
  section.written();
  return outcome;
}
