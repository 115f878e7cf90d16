#pragma once
// SHA-256 digests: of the input files a run read, and of the files of the
// result set it wrote, so that a reader can tell which files belong together.
#include <string>
#include <string_view>

// The digest as 64 lowercase hexadecimal digits; "" when the file cannot be read.
std::string sha256OfFile(const std::string& path);

// The digest of bytes held in memory, 64 lowercase hexadecimal digits.
std::string sha256OfBytes(std::string_view bytes);

struct InputDigest {
  std::string file;    // as named in the working directory
  std::string sha256;  // "" when it could not be read
  bool operator==(const InputDigest&) const = default;
};
