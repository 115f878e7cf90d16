#pragma once
// Writing a set of output files all or nothing: each is first written to a
// temporary file in its own directory, and only when every one has been
// written completely are they renamed into place. A failure removes the
// temporary files and leaves no new file behind.
#include <filesystem>
#include <string>
#include <vector>

struct OutputFile {
  std::filesystem::path path;
  std::string bytes;
};

// "" on success, otherwise one phrase naming the file and the problem.
std::string writeAllOrNothing(const std::vector<OutputFile>& files);
