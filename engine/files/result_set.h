#pragma once
// Writing a result as one set of files: NAME.dos3 and its companions (see
// result_layout.h). Every file of the set is written to a temporary beside it
// first; only when all are complete are they renamed into place, the run
// record last, so that a reader who checks the record's digests sees either
// the earlier set or this run's, never a mixture presented as one run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Why the file `name` in `directory` must not be replaced by a result: it
// is a directory or another non-file, it is write-protected, or it is the
// running engine's program. "" when it may be created or replaced.
std::string resultTargetProblem(const std::string& directory, const std::string& name);

// Removes the temporary files of `name` that runs killed while writing left
// behind (their process no longer exists).
void removeStaleTemporaries(const std::string& directory, const std::string& name);

// The name of a file beside the result: `resultName` with its ".dos3" ending
// replaced by `ending`, or `ending` appended when there is no such ending.
std::string besideResult(const std::string& resultName, const std::string& ending);

struct ResultSetNames {
  std::string result;            // NAME.dos3
  std::string uncertainty;       // NAME.sd3
  std::string totalUncertainty;  // NAME.sdt3
  std::string record;            // NAME.run.json
  std::vector<std::string> all() const { return {result, uncertainty, totalUncertainty, record}; }
};
ResultSetNames resultSetNames(const std::string& resultName);

// Why some file of the set of `resultName` in `directory` could not be
// replaced or removed (see resultTargetProblem), or the directory does not
// take new files; "" when the whole set can be written.
std::string resultSetProblem(const std::string& directory, const std::string& resultName);

// An exclusive claim on a result name in a directory, held from before the
// banner until the process ends, so that two runs never write one set.
class ResultLock {
 public:
  ~ResultLock();
  ResultLock(const ResultLock&) = delete;
  ResultLock& operator=(const ResultLock&) = delete;

  // Takes the claim, or returns nothing and sets `problem`.
  static std::unique_ptr<ResultLock> acquire(const std::string& directory, const std::string& resultName,
                                             std::string& problem);

 private:
  ResultLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// The hidden lock file of a result name.
std::string lockFileName(const std::string& resultName);

// Whether a running engine holds the claim on `resultName` in `directory`,
// and then what its lock file names of it (its process number; may be
// empty). Asks without taking the claim for longer than the asking.
std::optional<std::string> resultNameHolder(const std::string& directory, const std::string& resultName);

struct SetFile {
  std::string name;
  std::string bytes;
};

struct SetWriteOutcome {
  std::string error;                  // "" when the whole set is in place
  std::vector<std::string> replaced;  // names already put in place (or removed) when a step failed
};

// Writes `files` into `directory` as one set: each to a temporary (flushed to
// disk), then `obsolete` files removed (companions an earlier run left that
// this set does not have), then the temporaries renamed in the given order.
// When a step fails, the temporaries are removed and the outcome says what
// had already been put in place.
SetWriteOutcome writeResultSet(const std::string& directory, const std::vector<SetFile>& files,
                               const std::vector<std::string>& obsolete);
