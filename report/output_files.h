#pragma once
// The report's output files: their names, the check that none of them is an
// input, and writing them all or nothing.
//
// Writing: each file is first written to a hidden temporary beside it
// (".NAME.part<PID>", the engine's scheme, so that the temporaries of a
// killed report are recognised and removed by the next one); only when
// every one is complete are they renamed into place. An output that already
// exists is kept as a hidden hard link (".NAME.keep.part<PID>") until all
// renames have succeeded, so that a failure puts the earlier file back
// instead of leaving a mixture of two reports. A failure never removes a
// file this call did not create.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct OutputFile {
  std::filesystem::path path;
  std::string bytes;
};

// The stem of a report's outputs. `requested` is the user's -o: a trailing
// ".pdf", ".png" or ".npy" (any case) is dropped, so that "-o t.pdf" writes
// t.pdf; any other name is the stem itself. Without -o: "NAME-report"
// beside NAME.dos3, or for a comparison "NAME-vs-OTHER-report" beside
// NAME.dos3 (OTHER: the other result's name without ".dos3"), so that the
// report never takes a name the picture tool (NAME.png) or a single-run
// report of either input uses.
std::filesystem::path reportStem(const std::filesystem::path& result, const std::filesystem::path& other,
                                 const std::filesystem::path& requested);

// `stem` followed by `suffix` (".pdf", "-regions.csv", ...).
std::filesystem::path withSuffix(const std::filesystem::path& stem, const std::string& suffix);

// The files a report reads for a result: NAME.dos3 and its companions
// (NAME.sd3, NAME.sdt3, NAME.run.json), whether they exist or not.
std::vector<std::filesystem::path> reportInputs(const std::filesystem::path& result);

// Why an output would overwrite an input, "" when none does: the same name
// (after resolving "." "..", symbolic links and the working directory), or
// the same file under another name (a hard or symbolic link).
std::string outputInputClash(const std::vector<std::filesystem::path>& outputs,
                             const std::vector<std::filesystem::path>& inputs);

// Why `path` must not be replaced by an output (a directory, not a regular
// file, write-protected), "" when it may be created or replaced.
std::string outputTargetProblem(const std::filesystem::path& path);

// Renames `from` to `to`, 0 on success, otherwise -1 with errno set (the
// signature of std::rename; a test puts a failing one in its place).
using RenameFunction = std::function<int(const char* from, const char* to)>;

// Writes every file or none. "" on success, otherwise one phrase naming the
// file and the problem; then every output is as it was before the call.
std::string writeAllOrNothing(const std::vector<OutputFile>& files, const RenameFunction& rename = std::rename);
